// SPDX-License-Identifier: Apache-2.0
// Which format a file is, and reading and writing whole image files.
#include "image_io.h"

#include <cstring>
#include <string>
#include <vector>

#include "file_io.h"
#include "image_formats.h"

namespace imageio {

// Turns image files into grey pixels and pixels back into files. ReadGrey loads the bytes and
// hands them to DecodeGrey, which picks one of three decoders; each of those passes the size it
// finds in the header through SizeAcceptable. The writers run the other way, encoding completely
// in memory before the file is touched.
bool SizeAcceptable(int64_t w, int64_t h, std::string& error) {
    if (w <= 0 || h <= 0) {
        error = "empty image";
        return false;
    }
    // Sides are tested first, so the product is computed for at most 16384 x 16384 and cannot
    // overflow. 16384 x 4096 is exactly kMaxPixels and passes; 16384 x 4097 is refused.
    if (w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) {
        error = "image too large (" + std::to_string(w) + " x " + std::to_string(h) + ")";
        return false;
    }
    return true;
}

bool DecodeGrey(const uint8_t* data, size_t size, GreyImage& image, std::string& error) {
    error.clear();
    if (size >= 2 && data[0] == 'P' && data[1] == '5') return DecodePgm(data, size, image, error);
    static constexpr uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) return DecodePng(data, size, image, error);
    // The number 42 in either byte order, little-endian after II and big-endian after MM. BigTIFF
    // carries 43 here and ends in the error below.
    if (size >= 4 && ((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
                      (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42)))
        return DecodeTiff(data, size, image, error);
    error = "not a binary PGM, PNG or TIFF image";
    return false;
}

bool ReadGrey(const std::string& path, GreyImage& image, std::string& error) {
    std::vector<uint8_t> bytes;
    switch (fileio::ReadWhole(path, kMaxFileBytes, bytes, error)) {
        case fileio::ReadStatus::kRead: return DecodeGrey(bytes.data(), bytes.size(), image, error);
        // On this status error holds the size text, which is wrapped into the full reason.
        case fileio::ReadStatus::kTooLarge: error = TooLargeForAnImage(error); return false;
        case fileio::ReadStatus::kFailed: break;
    }
    return false;
}

std::string TooLargeForAnImage(const std::string& sizeText) {
    return sizeText + ", more than any image file the readers take";
}

bool WritePgm(const std::string& path, const GreyImage& image, std::string& error) {
    const std::vector<uint8_t> bytes = EncodePgm(image);
    return fileio::WriteAtomically(path, bytes.data(), bytes.size(), error);
}

bool WritePng(const std::string& path, const GreyImage& image, std::string& error) {
    std::vector<uint8_t> bytes;
    // A failed encoding short-circuits the write, so an existing file stays as it was.
    return EncodePng(image, bytes, error) && fileio::WriteAtomically(path, bytes.data(), bytes.size(), error);
}

bool WritePng(const std::string& path, const RgbImage& image, std::string& error) {
    std::vector<uint8_t> bytes;
    return EncodePng(image, bytes, error) && fileio::WriteAtomically(path, bytes.data(), bytes.size(), error);
}

}  // namespace imageio
