// SPDX-License-Identifier: Apache-2.0
// quorvane_synth_tool: writes N synthetic fingers x M impressions as binary
// PGM files {finger}_{impression}.pgm into a folder, the layout of the
// fingerprint image sets, for looking at them and for evaluation runs.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/synth/synthetic_finger.h"

namespace synth = quorvane::synth;

namespace {

// Turns the command line into a numbered set of synthetic fingerprint images on disk. Options are
// parsed into locals and a FingerOptions, and the output folder is created before any finger is
// generated. Each finger is built once from the set seed and its number; its impressions are then
// rendered from that one object into a shared pixel buffer and written one by one. A failure ends
// the run at once, with exit code 2 for a bad command line and 1 for a folder or file that cannot
// be written, so images already written stay behind.
constexpr const char* kUsage =
    "usage: quorvane_synth_tool --out DIR [options]\n"
    "  --fingers N       fingers to write (10)\n"
    "  --impressions M   impressions per finger (8)\n"
    "  --seed S          seed of the set (1)\n"
    "  --first F         number of the first finger (1); files are F_1.pgm ..\n"
    "  --size WxH        image size (152x200, the sensor)\n"
    "  --scale S         output pixels per sensor pixel (1; 1.395 gives the\n"
    "                    working pitch, e.g. --size 212x279 --scale 1.395)\n"
    "  --pattern NAME    arch, tented-arch, left-loop, right-loop or whorl\n"
    "                    (default: drawn per finger)\n"
    "  --period P        mean ridge period in sensor pixels (6.5)\n"
    "  --rounds R        ridge growth rounds (10)\n"
    "  --master          also write each finger's master pattern F_master.pgm\n"
    "prints one line per finger: number, pattern class, milliseconds\n";

bool WritePgm(const std::filesystem::path& path, const uint8_t* pixels, int width, int height) {
    // Binary mode matters: in text mode Windows would expand each pixel byte of value 10 into two
    // bytes and shift the rest of the image.
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    // The header ends with exactly one newline after the maximum value 255; the raw rows follow
    // directly, one byte a pixel.
    out << "P5\n" << width << ' ' << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(pixels), static_cast<std::streamsize>(width) * height);
    return static_cast<bool>(out);
}

// Accepts text only if all of it is a decimal number in [lo, hi], so "12a" and "" both fail. An
// overflowing number saturates in strtoll and then fails the range check, as long as the bounds
// stay inside the limits of long long. On failure value keeps what it held.
bool ParseCount(const char* text, long long lo, long long hi, long long& value) {
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || v < lo || v > hi) return false;
    value = v;
    return true;
}

bool ParseReal(const char* text, double lo, double hi, double& value) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // The range test is written as a negated conjunction so that "nan", which strtod accepts, is
    // rejected too: each comparison with NaN is false.
    if (end == text || *end != '\0' || !(v >= lo && v <= hi)) return false;
    value = v;
    return true;
}

int Usage(const char* message) {
    if (message != nullptr) std::fprintf(stderr, "quorvane_synth_tool: %s\n", message);
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir;
    long long fingers = 10;
    long long impressions = 8;
    long long first = 1;
    long long width = synth::kSensorWidth;
    long long height = synth::kSensorHeight;
    unsigned long long seed = 1;
    double scale = 1.0;
    bool writeMaster = false;
    std::optional<synth::PatternClass> pattern;
    synth::FingerOptions fingerOptions;

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Looks one argument ahead without consuming it; the ++i at the end of the loop body skips
        // it once an option has used it.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto needs = [&](bool ok, const char* what) {
            if (!ok)
                std::fprintf(stderr, "quorvane_synth_tool: bad or missing value for %s\n", what);
            return ok;
        };
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (std::strcmp(arg, "--master") == 0) {
            writeMaster = true;
            continue;
        } else if (value == nullptr) {
            return Usage("an option is missing its value");
        }
        bool ok = true;
        if (std::strcmp(arg, "--out") == 0) {
            outDir = value;
        } else if (std::strcmp(arg, "--fingers") == 0) {
            ok = needs(ParseCount(value, 1, 100000, fingers), arg);
        } else if (std::strcmp(arg, "--impressions") == 0) {
            ok = needs(ParseCount(value, 1, 1000, impressions), arg);
        } else if (std::strcmp(arg, "--first") == 0) {
            ok = needs(ParseCount(value, 0, 1000000000, first), arg);
        } else if (std::strcmp(arg, "--seed") == 0) {
            char* end = nullptr;
            // Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is 8, unlike the
            // counts, which are always decimal.
            seed = std::strtoull(value, &end, 0);
            ok = needs(end != value && *end == '\0', arg);
        } else if (std::strcmp(arg, "--size") == 0) {
            const char* x = std::strchr(value, 'x');
            // For "152x200" the text before the x gives the width 152 and the text after it the
            // height 200. The null test must come first, since the later operands use x.
            ok = needs(x != nullptr && ParseCount(std::string(value, x).c_str(), 1, 4096, width) &&
                           ParseCount(x + 1, 1, 4096, height),
                       arg);
        } else if (std::strcmp(arg, "--scale") == 0) {
            ok = needs(ParseReal(value, 0.1, 10.0, scale), arg);
        } else if (std::strcmp(arg, "--period") == 0) {
            ok = needs(ParseReal(value, 3.0, 20.0, fingerOptions.ridgePeriod), arg);
        } else if (std::strcmp(arg, "--rounds") == 0) {
            // ParseCount writes a long long, so the count goes through a local; the limit of 100
            // makes the narrowing to int lossless.
            long long rounds = 0;
            ok = needs(ParseCount(value, 1, 100, rounds), arg);
            fingerOptions.growthRounds = static_cast<int>(rounds);
        } else if (std::strcmp(arg, "--pattern") == 0) {
            pattern = synth::PatternClassFromName(value);
            ok = needs(pattern.has_value(), arg);
        } else {
            return Usage((std::string("unknown option ") + arg).c_str());
        }
        if (!ok) return 2;
        ++i;
    }
    if (outDir.empty()) return Usage("--out DIR is required");

    std::error_code error;
    // A folder that already exists is not an error here, so a set can be extended in place; files
    // of the same name are overwritten.
    std::filesystem::create_directories(outDir, error);
    if (error) {
        std::fprintf(stderr, "quorvane_synth_tool: cannot create %s: %s\n", outDir.c_str(),
                     error.message().c_str());
        return 1;
    }

    synth::ImpressionOptions options;
    options.scale = scale;
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    // One buffer serves every impression, so each must be written before the next is rendered.
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (long long f = 0; f < fingers; ++f) {
        const auto start = std::chrono::steady_clock::now();
        // The finger's seed depends on its number, not on its place in the run: --first 5
        // --fingers 1 uses the same seed as the fifth finger of a run starting at 1.
        const uint64_t number = static_cast<uint64_t>(first + f);
        const synth::SyntheticFinger finger(synth::FingerSeed(seed, number), pattern,
                                            fingerOptions);
        const std::string stem = (std::filesystem::path(outDir) / std::to_string(number)).string();
        for (long long m = 1; m <= impressions; ++m) {
            synth::RenderImpression(finger,
                                    synth::ImpressionSeed(finger.seed, static_cast<uint64_t>(m)),
                                    pixels.data(), w, h, options);
            const std::string path = stem + "_" + std::to_string(m) + ".pgm";
            if (!WritePgm(path, pixels.data(), w, h)) {
                std::fprintf(stderr, "quorvane_synth_tool: cannot write %s\n", path.c_str());
                return 1;
            }
        }
        // Taken before the master is written, so the time covers growing the finger and rendering
        // and writing its impressions only.
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (writeMaster) {
            std::vector<uint8_t> master(finger.ridges.size());
            for (size_t i = 0; i < master.size(); ++i) {
                // Ridges come out dark and valleys light: +1 maps to 28, -1 to 228 and the empty
                // surroundings, 0, to 128. Clamping before the cast matters because converting an
                // out-of-range double to uint8_t is undefined.
                const double v = 128.0 - 100.0 * finger.ridges[i];
                master[i] = static_cast<uint8_t>(v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v));
            }
            for (const synth::Singularity& s : finger.singularities) {
                const int sx = static_cast<int>(s.x);
                const int sy = static_cast<int>(s.y);
                // Marks each singularity with a cross seven pixels wide and high, white for a core
                // and black otherwise. Every pixel is checked against the borders because an arm
                // can reach past the edge.
                for (int d = -3; d <= 3; ++d) {
                    for (const auto& [x, y] : {std::pair{sx + d, sy}, std::pair{sx, sy + d}}) {
                        if (x >= 0 && y >= 0 && x < finger.width && y < finger.height) {
                            master[static_cast<size_t>(y) * static_cast<size_t>(finger.width) +
                                   static_cast<size_t>(x)] = s.isCore ? 255 : 0;
                        }
                    }
                }
            }
            const std::string path = stem + "_master.pgm";
            if (!WritePgm(path, master.data(), finger.width, finger.height)) {
                std::fprintf(stderr, "quorvane_synth_tool: cannot write %s\n", path.c_str());
                return 1;
            }
        }
        std::printf("%llu %s %.1f\n", static_cast<unsigned long long>(number),
                    synth::PatternClassName(finger.pattern), ms);
    }
    return 0;
}
