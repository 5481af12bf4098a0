// SPDX-License-Identifier: Apache-2.0
// Enlargement of a 152 x 200 sensor image to the 212 x 279 working size by
// fixed-point bilinear interpolation (positions in hundredths of a source
// pixel). A position that falls exactly on a source row or column takes the
// mean of that one and the next, not a copy.
#include "image/preprocess.h"

namespace quorvane {

void ResampleImage(const uint8_t* source, uint8_t* destination) {
    constexpr int32_t kSw = kSensorWidth, kSh = kSensorHeight;
    constexpr int32_t kDw = kWorkingWidth, kDh = kWorkingHeight;

    // Column positions and weights are the same for every row.
    int32_t x0s[kDw], x1s[kDw], cs[kDw], ds[kDw];
    for (int32_t i = 0; i < kDw; ++i) {
        const int32_t sx = (i * kSw * 100) / kDw;
        const int32_t x0 = sx / 100, fx = sx - 100 * x0;
        x0s[i] = x0;
        x1s[i] = x0 + 1 < kSw ? x0 + 1 : kSw - 1;
        cs[i] = fx == 0 ? 50 : 100 - fx;
        ds[i] = fx == 0 ? 50 : fx;
    }
    for (int32_t j = 0; j < kDh; ++j) {
        const int32_t sy = (j * kSh * 100) / kDh;
        const int32_t y0 = sy / 100, fy = sy - 100 * y0;
        const int32_t y1 = y0 + 1 < kSh ? y0 + 1 : kSh - 1;
        const int32_t a = fy == 0 ? 50 : 100 - fy, b = fy == 0 ? 50 : fy;
        const uint8_t* r0 = source + y0 * kSw;
        const uint8_t* r1 = source + y1 * kSw;
        uint8_t* out = destination + j * kDw;
        for (int32_t i = 0; i < kDw; ++i) {
            const int32_t c = cs[i], d = ds[i];
            const int32_t top = c * r0[x0s[i]] + d * r0[x1s[i]];
            const int32_t bottom = c * r1[x0s[i]] + d * r1[x1s[i]];
            out[i] = static_cast<uint8_t>((a * top + b * bottom + 5000) / 10000);
        }
    }
}

}  // namespace quorvane
