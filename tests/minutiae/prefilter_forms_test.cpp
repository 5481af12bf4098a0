// SPDX-License-Identifier: Apache-2.0
// The AVX2 form of DetectMinutiae's bit pre-filter against its plain form, on
// rows of skeleton values (and rows with a value a skeleton does not hold)
// at widths around the multiples of 32 and 64.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/simd_dispatch.h"
#include "minutiae/prefilter_forms.h"

namespace quorvane {
namespace {

TEST(PrefilterForms, Avx2GivesThePlainBits) {
#if !QUORVANE_HAVE_AVX2_PATH
    GTEST_SKIP() << "this build has no AVX2 forms";
#else
    if (!SimdPathRuns(SimdPath::kAvx2)) GTEST_SKIP() << "this processor does not run AVX2";
    uint32_t seed = 7;
    auto Next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int32_t w : {31, 32, 33, 63, 64, 65, 96, 97, 127, 128, 129, 165, 212, 255, 256, 300, 511, 1000, 1024}) {
        // Skeleton values only; a stray 7; a 1 as the last pixel of a row.
        for (int32_t pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE("w " + std::to_string(w) + " pass " + std::to_string(pass));
            std::vector<uint8_t> pixels(static_cast<size_t>(6 * w));
            for (uint8_t& p : pixels) {
                const uint32_t r = Next() % 8;
                p = r < 5 ? 0 : (r < 7 ? 255 : 254);
            }
            if (pass == 1) pixels[Next() % pixels.size()] = 7;
            if (pass == 2) pixels[static_cast<size_t>(5 * w - 1)] = 1;
            BitRow rows[2][6];
            uint64_t odd[2][4][kMaxBitWords], any[2][kMaxBitWords];
            std::memset(rows, 0xA5, sizeof rows);
            std::memset(odd, 0x5A, sizeof odd);
            std::memset(any, 0x3C, sizeof any);
            const size_t words = (static_cast<size_t>(w) + 63) / 64;
            const bool plain = PrefilterPlain(PrefilterRows{pixels.data(), w, words, 0, rows[0], odd[0], any[0]});
            const bool avx2 = PrefilterAvx2(PrefilterRows{pixels.data(), w, words, 0, rows[1], odd[1], any[1]});
            ASSERT_EQ(plain, avx2);
            EXPECT_EQ(plain, pass == 0);
            if (!plain) continue;
            for (int32_t r = 0; r < 6; ++r)
                for (size_t k = 0; k < words; ++k) {
                    EXPECT_EQ(rows[0][r].notRidge[k], rows[1][r].notRidge[k]) << r << " " << k;
                    EXPECT_EQ(rows[0][r].zero[k], rows[1][r].zero[k]) << r << " " << k;
                }
            EXPECT_EQ(std::memcmp(odd[0], odd[1], sizeof odd[0]), 0);
            EXPECT_EQ(std::memcmp(any[0], any[1], sizeof any[0]), 0);
        }
    }
#endif
}

}  // namespace
}  // namespace quorvane
