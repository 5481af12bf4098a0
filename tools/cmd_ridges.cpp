// SPDX-License-Identifier: Apache-2.0
// quorvane ridges IMAGE -o PREFIX: runs the image path up to the skeleton and
// writes the planes after every ridge step as PNG files (PREFIX-NN-Step.png;
// the block maps as PREFIX-orientation.png and PREFIX-period.png, one 4 x 4
// square a block). Prints one line a step with what it left behind.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "extraction/image_path.h"
#include "image/preprocess.h"
#include "image/ridge_pipeline.h"
#include "image_io.h"
#include "tool_io.h"

namespace tool {

namespace {

bool WritePlane(const std::string& path, int32_t w, int32_t h, const uint8_t* pixels) {
    const imageio::GreyImage g{w, h,
                               std::vector<uint8_t>(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h))};
    return tool::WritePng(path, g);
}

// A block map drawn at the image's size: every block a 4 x 4 square.
bool WriteMap(const std::string& path, const quorvane::ExtractionPlanes& p, int32_t w, int32_t h, bool orientation) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    for (int32_t i = 0; i < p.grid.bh; ++i)
        for (int32_t j = 0; j < p.grid.bw; ++j) {
            const uint8_t b = orientation ? p.orientation.At(i, j) : p.period.At(i, j);
            // Orientation: 0..119 as 16..254, background black; period: 4..36 stretched.
            const uint8_t v = orientation ? ((b & 128) ? 0 : static_cast<uint8_t>(16 + 2 * (b & 127)))
                                          : static_cast<uint8_t>(b * 7 > 255 ? 255 : b * 7);
            for (int32_t y = 4 * i + 1; y <= 4 * i + 4; ++y)
                for (int32_t x = 4 * j + 1; x <= 4 * j + 4; ++x) px[static_cast<size_t>(y * w + x)] = v;
        }
    return WritePlane(path, w, h, px.data());
}

// Prints and draws the planes after each step; after a failed write the
// command stops writing and reporting.
class Run : public quorvane::StepObserver {
public:
    explicit Run(std::string prefix) : prefix_(std::move(prefix)) {}
    bool ok() const { return ok_; }

    void AfterStep(int32_t step, const char* stepName, const quorvane::ExtractionPlanes& p) override {
        if (!ok_) return;
        const int32_t w = p.image.w, h = p.image.h;
        const int32_t nb = p.grid.bw * p.grid.bh;
        int32_t black = 0, foreground = 0;
        for (int32_t i = 0; i < w * h; ++i) black += p.image.pixels[i] == 0;
        for (int32_t b = 0; b < nb; ++b) foreground += (p.orientation.blocks[b] & 128) == 0;
        if (step >= 2)  // the OrientationMap exists from step 2 on
            std::printf("step %2d %-24s black pixels %6d  foreground blocks %5d of %d\n", step, stepName, black,
                        foreground, nb);
        else
            std::printf("step %2d %-24s black pixels %6d\n", step, stepName, black);
        char name[64];
        std::snprintf(name, sizeof name, "-%02d-%s.png", step, stepName);
        ok_ = WritePlane(prefix_ + name, w, h, p.image.pixels);
        if (ok_ && step == 5) ok_ = WriteMap(prefix_ + "-orientation.png", p, w, h, true);
        if (ok_ && step == 9) ok_ = WriteMap(prefix_ + "-period.png", p, w, h, false);
    }

private:
    std::string prefix_;
    bool ok_ = true;
};

int Ridges(const cli::Parsed& args) {
    if (args.operands().size() != 1) return args.UsageError("give one IMAGE");
    const std::string& input = args.operands()[0];
    const std::string prefix = args.Value("output");
    if (prefix.empty()) return args.UsageError("no output prefix (-o PREFIX)");
    if (IsStandardStream(prefix)) return args.UsageError("-o takes a prefix of file names here, not -");
    imageio::GreyImage image;
    if (!tool::ReadImage(input, image)) return 1;
    auto work = std::make_unique<quorvane::WorkArea>();
    int32_t w = image.width, h = image.height;
    if (w == quorvane::kSensorWidth && h == quorvane::kSensorHeight) {
        quorvane::ResampleImage(image.pixels.data(), work->bytes);
        w = quorvane::kWorkingWidth;
        h = quorvane::kWorkingHeight;
    } else if (!quorvane::RidgeStepsAcceptSize(w, h)) {
        tool::Error(InputName(input) + ": the ridge steps do not run at " + std::to_string(w) + " x " + std::to_string(h));
        return 1;
    } else {
        std::copy(image.pixels.begin(), image.pixels.end(), work->bytes);
    }
    quorvane::PreprocessImage(*work, w, h);
    Run run(prefix);
    if (!WritePlane(prefix + "-00-preprocessed.png", w, h, work->bytes)) return 1;
    if (!Succeeded(quorvane::RunRidgeSteps(quorvane::ExtractionPlanesOf(*work, w, h), &run))) return 1;
    return run.ok() ? 0 : 1;
}

constexpr cli::Option kOptions[] = {
    {"output", 'o', "PREFIX", "the start of the files' names: PREFIX-NN-STEP.png", cli::Complete::kFile},
};

}  // namespace

const cli::Command kRidgesCommand = {
    "ridges",
    "write the planes after each ridge step as PNG files",
    "-o PREFIX IMAGE",
    "Runs the image path up to the skeleton and writes the plane after every\n"
    "ridge step (PREFIX-00-preprocessed.png, PREFIX-01-MeanFilter3x3.png, ...)\n"
    "and the block maps (PREFIX-orientation.png, PREFIX-period.png, a 4 x 4\n"
    "square a block). Prints one line a step with what it left behind.",
    kOptions,
    "quorvane ridges 101_1.png -o planes/101_1",
    Ridges,
};

}  // namespace tool
