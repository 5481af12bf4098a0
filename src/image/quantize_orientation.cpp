// SPDX-License-Identifier: Apache-2.0
// QuantizeOrientation: the ridge Orientation of a summed gradient tensor. The
// doubled gradient angle is (SXX - SYY, 2 SXY); half of it comes from the
// HalfAngleTable after both components are scaled into 0..49, is folded into
// the half turn by the signs, and is turned by 60 steps since ridges run
// across their gradient.
#include "image/ridge_steps.h"

#include "core/simd_dispatch.h"
#include "image/orientation_batch.h"
#include "image/quantize_orientation_forms.h"

#include <climits>

namespace quorvane {

int32_t QuantizeOrientation(int32_t sxx, int32_t syy, int32_t sxy) {
    // 64-bit: the difference and the doubled cross sum of arbitrary 32-bit
    // sums must not overflow (window sums of real images stay far below).
    const int64_t d = int64_t{sxx} - syy;
    int64_t b = d < 0 ? -d : d;
    int64_t c = 2 * (sxy < 0 ? -int64_t{sxy} : int64_t{sxy});
    const int64_t m = b > c ? b : c;
    if (m >= 50) {
        // The larger of the two scales to (49 m + m / 2) / m = 49 exactly; only
        // the other needs a division (32-bit in the usual case, much cheaper).
        // Which one is larger has no pattern: it is taken by selects, not a branch.
        const bool bLarger = b >= c;
        const int64_t smaller = bLarger ? c : b;
        int64_t scaled;
        if (m <= INT32_MAX / 50) {
            const int32_t m32 = static_cast<int32_t>(m);
            scaled = (49 * static_cast<int32_t>(smaller) + m32 / 2) / m32;
        } else {
            scaled = (49 * smaller + m / 2) / m;
        }
        const int64_t larger = -static_cast<int64_t>(bLarger);  // all ones when b is the larger
        b = (49 & larger) | (scaled & ~larger);
        c = (scaled & larger) | (49 & ~larger);
    }
    const int32_t a = HalfAngleTable[c][b];
    int32_t folded;
    if (d > 0)
        folded = sxy >= 0 ? a : 120 - a;
    else
        folded = sxy > 0 ? 60 - a : 60 + a;
    const int32_t turned = folded + 60;  // folded is 0..120
    return turned >= 120 ? turned - 120 : turned;
}

namespace {

void QuantizeOrientationsPlain(const int32_t* sxx, const int32_t* syy, const int32_t* sxy, int32_t n, uint8_t* out) {
    for (int32_t k = 0; k < n; ++k) out[k] = static_cast<uint8_t>(QuantizeOrientation(sxx[k], syy[k], sxy[k]));
}

struct QuantizeForms {
    using Form = void (*)(const int32_t*, const int32_t*, const int32_t*, int32_t, uint8_t*);
    static constexpr Form plain = QuantizeOrientationsPlain;
    static constexpr Form sse2 = nullptr;
    static constexpr Form avx2 = QUORVANE_AVX2_FORM(QuantizeOrientationsAvx2);
};

}  // namespace

void QuantizeOrientations(const int32_t* sxx, const int32_t* syy, const int32_t* sxy, int32_t n, uint8_t* out) {
    SimdStep<QuantizeForms>::Run(sxx, syy, sxy, n, out);
}

}  // namespace quorvane
