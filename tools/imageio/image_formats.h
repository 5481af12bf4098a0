// SPDX-License-Identifier: Apache-2.0
// The readers and the PNG writer of each file format (pgm_format.cpp,
// png_format.cpp, tiff_format.cpp), behind DecodeGrey and the Encode and Write
// functions of image_io.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image_io.h"

namespace imageio {

// False, with the reason in error, for an empty image or one beyond the
// sides and pixels the readers take.
bool SizeAcceptable(int64_t w, int64_t h, std::string& error);

bool DecodePgm(const uint8_t* d, size_t n, GreyImage& image, std::string& error);
bool DecodePng(const uint8_t* d, size_t n, GreyImage& image, std::string& error);
bool DecodeTiff(const uint8_t* d, size_t n, GreyImage& image, std::string& error);

// Rows of w x h pixels of `channels` bytes, as a PNG of colourType.
bool EncodePngRows(int32_t w, int32_t h, int colourType, int channels, const uint8_t* pixels,
                   std::vector<uint8_t>& out, std::string& error);

}  // namespace imageio
