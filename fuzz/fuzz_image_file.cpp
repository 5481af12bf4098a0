// SPDX-License-Identifier: Apache-2.0
// The tool's image readers on any bytes: PGM, PNG and TIFF with malformed
// headers, truncated data and huge declared sizes. A decoded image has a size
// within the readers' limits and exactly width x height pixels; a refusal
// gives a reason.
#include <cstdint>
#include <string>

#include "image_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    imageio::GreyImage image;
    std::string error;
    if (imageio::DecodeGrey(data, size, image, error)) {
        if (image.width <= 0 || image.height <= 0 || image.width > imageio::kMaxSide ||
            image.height > imageio::kMaxSide)
            __builtin_trap();
        if (image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
            __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
