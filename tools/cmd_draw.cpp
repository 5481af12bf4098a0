// quorvane draw IMAGE -o OUT.png [--skeleton] [--scale N]: the working image
// with its minutiae (endings red, bifurcations blue, each with a stroke in its
// direction) and, with --skeleton, the skeleton (green, bridges orange).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "draw.h"
#include "feature_image.h"
#include "tool_io.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: quorvane draw IMAGE -o OUT.png [--skeleton] [--scale N]\n");
    return 2;
}

}  // namespace

int CmdDraw(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    const std::string output = tool::TakeOutputOption(args);
    bool skeleton = false;
    int scale = 2;
    std::string input;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--skeleton") {
            skeleton = true;
        } else if (args[i] == "--scale" && i + 1 < args.size()) {
            char* end = nullptr;
            const long v = std::strtol(args[++i].c_str(), &end, 10);
            if (*end != '\0' || v < 1 || v > 8) {
                tool::Error("--scale takes 1 to 8");
                return 2;
            }
            scale = static_cast<int>(v);
        } else if (input.empty() && !args[i].empty() && args[i][0] != '-') {
            input = args[i];
        } else {
            return Usage();
        }
    }
    if (input.empty() || output.empty()) return Usage();

    tool::ExtractedImage image;
    if (!tool::ExtractImageFile(input, image)) return 1;
    imageio::RgbImage picture = draw::FromGrey(image.working, scale);
    if (skeleton) draw::DrawSkeleton(picture, image.skeleton.data(), image.working.width, image.working.height, scale);
    draw::DrawMinutiae(picture, image.minutiae, scale);
    if (!tool::WritePng(output, picture)) return 1;
    if (!image.recordMade) tool::Error(input + ": drawn, but extraction fails: " + tool::TooFewMessage(image));
    return 0;
}
