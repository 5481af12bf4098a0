// Image files for the tool, the tests and the benchmarks (not the library):
// binary PGM always, PNG through libpng and TIFF through libtiff.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imageio {

struct GreyImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // row by row, 0 black .. 255 white
};

struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // r, g, b per pixel, row by row
};

// Largest image accepted from a file: a declared size beyond it is refused
// before anything is allocated.
inline constexpr int32_t kMaxSide = 16384;
inline constexpr int64_t kMaxPixels = 64LL * 1024 * 1024;

// Reads a grey image, choosing the format by the file's first bytes. Colour
// images are converted to grey. On failure returns false with a reason in error.
bool ReadGrey(const std::string& path, GreyImage& image, std::string& error);

// Decodes a grey image from bytes in memory (PGM, PNG or TIFF).
bool DecodeGrey(const uint8_t* data, size_t size, GreyImage& image, std::string& error);

bool WritePgm(const std::string& path, const GreyImage& image, std::string& error);
bool WritePng(const std::string& path, const GreyImage& image, std::string& error);
bool WritePng(const std::string& path, const RgbImage& image, std::string& error);

}  // namespace imageio
