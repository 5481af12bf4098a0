// SPDX-License-Identifier: Apache-2.0
// The middle w x h window of a grey image, 255 where the window reaches past
// the image (the public image sets are cut this way for the working size).
#pragma once

#include <cstdint>
#include <vector>

#include "image_io.h"

namespace testutil {

inline std::vector<uint8_t> MiddleWindow(const imageio::GreyImage& image, int32_t w, int32_t h) {
    std::vector<uint8_t> window(static_cast<size_t>(w * h), 255);
    const int32_t x0 = (image.width - w) / 2, y0 = (image.height - h) / 2;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t sx = x0 + x, sy = y0 + y;
            if (sx >= 0 && sy >= 0 && sx < image.width && sy < image.height)
                window[static_cast<size_t>(y * w + x)] = image.pixels[static_cast<size_t>(sy * image.width + sx)];
        }
    return window;
}

}  // namespace testutil
