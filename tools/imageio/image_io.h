// SPDX-License-Identifier: Apache-2.0
// Image files for the tool, the tests and the benchmarks (not the library):
// binary PGM always, PNG through libpng and TIFF through libtiff.
#pragma once

#include <cstddef>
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

// Largest image file read: the largest image above at four 16-bit samples a
// pixel stored uncompressed, with room for headers and metadata. Larger files
// (and endless ones such as /dev/zero) are refused after this many bytes.
inline constexpr size_t kMaxFileBytes = static_cast<size_t>(kMaxPixels) * 8 + (size_t{16} << 20);

// Reads a grey image, choosing the format by the file's first bytes. Colour
// images are converted to grey. On failure returns false with a reason in error.
bool ReadGrey(const std::string& path, GreyImage& image, std::string& error);

// The reason for a file beyond kMaxFileBytes, given the reader's size text.
std::string TooLargeForAnImage(const std::string& sizeText);

// Decodes a grey image from bytes in memory (PGM, PNG or TIFF).
bool DecodeGrey(const uint8_t* data, size_t size, GreyImage& image, std::string& error);

// The bytes of a binary PGM or a PNG file.
std::vector<uint8_t> EncodePgm(const GreyImage& image);
bool EncodePng(const GreyImage& image, std::vector<uint8_t>& out, std::string& error);
bool EncodePng(const RgbImage& image, std::vector<uint8_t>& out, std::string& error);

// Encodes and writes a file; an existing file is replaced whole or left as it
// was (fileio::WriteAtomically).
bool WritePgm(const std::string& path, const GreyImage& image, std::string& error);
bool WritePng(const std::string& path, const GreyImage& image, std::string& error);
bool WritePng(const std::string& path, const RgbImage& image, std::string& error);

}  // namespace imageio
