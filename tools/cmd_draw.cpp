// SPDX-License-Identifier: Apache-2.0
// quorvane draw IMAGE -o OUT.png [--skeleton] [--scale N]: the working image
// with its minutiae (endings red, bifurcations blue, each with a stroke in its
// direction) and, with --skeleton, the skeleton (green, bridges orange).
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "draw.h"
#include "feature_image.h"
#include "tool_io.h"

namespace tool {

namespace {

// Runs an image file through extraction and paints the result over an enlarged copy of the working
// image, which is written as a PNG. Picture, skeleton and minutiae all take the same scale factor,
// so the layers line up. Drawing does not depend on a feature record having been made: too few
// minutiae give a note, not a failure.
int Draw(const cli::Parsed& args) {
    if (args.operands().size() != 1) return args.UsageError("give one IMAGE");
    const std::string& input = args.operands()[0];
    const std::string output = args.Value("output");
    if (output.empty()) return args.UsageError("no output file (-o OUT.png)");
    long long scale = 2;
    if (!args.Integer("scale", 1, 8, scale)) return 2;

    ExtractedImage image;
    // False here means there is nothing to draw. An image without a record still gets through, and
    // recordMade tells that case apart below.
    if (!ExtractImageFile(input, image)) return 1;
    const int s = static_cast<int>(scale);
    imageio::RgbImage picture = draw::FromGrey(image.working, s);
    // The skeleton goes on before the minutiae, so that their marks lie on top of its lines.
    if (args.Has("skeleton"))
        draw::DrawSkeleton(picture, image.skeleton.data(), image.working.width, image.working.height, s);
    draw::DrawMinutiae(picture, image.minutiae, s);
    if (!WritePng(output, picture)) return 1;
    // Said only after the PNG is written, and the exit status stays 0 because the picture was
    // delivered.
    if (!image.recordMade) Error(InputName(input) + ": drawn, but extraction fails: " + TooFewMessage(image));
    return 0;
}

constexpr cli::Option kOptions[] = {
    {"output", 'o', "OUT.png", "the PNG to write (- standard output)", cli::Complete::kFile},
    {"skeleton", 0, nullptr, "draw the skeleton too (green, bridges orange)"},
    {"scale", 0, "N", "pixels a working-image pixel takes, 1 to 8 (default 2)", cli::Complete::kWords,
     "1 2 3 4 5 6 7 8"},
};

}  // namespace

const cli::Command kDrawCommand = {
    "draw",
    "draw an image's minutiae (and skeleton) into a PNG",
    "[--skeleton] [--scale N] -o OUT.png IMAGE",
    "The working image with its minutiae: endings red, bifurcations blue, each\n"
    "with a stroke in its direction. An image with too few minutiae for a\n"
    "record is still drawn (with a note on standard error).",
    kOptions,
    "quorvane draw 101_1.png -o 101_1-minutiae.png --skeleton",
    Draw,
};

}  // namespace tool
