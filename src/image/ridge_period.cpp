// SPDX-License-Identifier: Apache-2.0
// EstimateRidgePeriod: the distance between neighbouring ridges, measured on
// the binary image across the ridges of every second foreground block,
// averaged over a 7 x 7 block window, with the foreground blocks that got no
// measurement filled from their nearest neighbours along the row and column.
// A map value v stands for a mean period of 4 + v / 4 pixels.
#include <bit>
#include <cstring>

#include "core/simd.h"
#include "core/small_division.h"
#include "image/ridge_steps.h"
#include "image/step_scratch.h"

namespace quorvane {
namespace {

constexpr int32_t kRadius = 3;  // 7 x 7 averaging window
constexpr int32_t kRing = 2 * kRadius + 2;
constexpr uint8_t kHole = 128;
constexpr uint8_t kWidestCode = 9;
constexpr uint8_t kUnfilled = 36;
constexpr int32_t kFillDistance = 5;

struct PeriodScratch {
    size_t codes, sums, counts, end;
    PeriodScratch(const BlockGrid& g, size_t begin) {
        const size_t bw = static_cast<size_t>(g.bw);
        ScratchCarver c(begin);
        codes = c.Take(kRing * bw);
        sums = c.Take(4 * bw);
        counts = c.Take(4 * bw);
        end = c.next;
    }
};

// A profile sample. The profiles of the last measured block row or column can
// reach one pixel beyond the image when w - 1 or h - 1 is a multiple of 4;
// such a sample reads the nearest pixel inside the image (clamped
// coordinates). At other sizes, the working size among them, every sample
// lies inside and the clamp changes nothing.
inline uint8_t ProfileSample(const uint8_t* image, int32_t w, int32_t h, int32_t x, int32_t y) {
    x = x < 0 ? 0 : (x >= w ? w - 1 : x);
    y = y < 0 ? 0 : (y >= h ? h - 1 : y);
    return image[static_cast<ptrdiff_t>(y) * w + x];
}

// Bits set in v (std::popcount is a library call on the baseline x86-64).
inline int32_t PopCount(uint32_t v) {
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return static_cast<int32_t>((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

// The 21 profile samples of the block whose profile centre is (x0, y0) into
// s (which has room for 48); `linear` holds the class's offsets as dy * w + dx.
void GatherProfile(const uint8_t* image, int32_t w, int32_t h, int32_t x0, int32_t y0, int32_t cls,
                   const ptrdiff_t* linear, uint8_t* s) {
    if (x0 - 10 >= 0 && x0 + 10 < w && y0 - 10 >= 0 && y0 + 10 < h) {  // the whole profile inside
        const uint8_t* c = image + static_cast<ptrdiff_t>(y0) * w + x0;
        s[10] = c[0];
        for (int32_t k = 1; k <= 10; ++k) {
            s[10 + k] = c[linear[k - 1]];
            s[10 - k] = c[-linear[k - 1]];
        }
    } else {
        const int8_t(*off)[2] = ProfileOffsetTable[cls];
        s[10] = ProfileSample(image, w, h, x0, y0);
        for (int32_t k = 1; k <= 10; ++k) {
            const int32_t dx = off[k - 1][0], dy = off[k - 1][1];
            s[10 + k] = ProfileSample(image, w, h, x0 + dx, y0 + dy);
            s[10 - k] = ProfileSample(image, w, h, x0 - dx, y0 - dy);
        }
    }
    for (int32_t k = 21; k < 48; ++k) s[k] = 0;
}

// Measurement code 1..9 of a profile of class cls.
uint8_t ProfileCode(const uint8_t* s, int32_t cls) {
    // Rising steps (ridge to valley): bit k for a rise from s[k] to s[k + 1].
    uint32_t rises = 0;
#if QUORVANE_SSE2
    // Unsigned byte compares as signed ones of the values less 128.
    const __m128i bias = simd::Set8(-128);
    auto Rises16 = [&](int32_t k) {
        const __m128i a = _mm_xor_si128(simd::Load(s + k), bias), b = _mm_xor_si128(simd::Load(s + k + 1), bias);
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(b, a)));
    };
    rises = Rises16(0) | (Rises16(16) & 0xFu) << 16;
#else
    for (int32_t k = 0; k < 20; ++k) rises |= (s[k] < s[k + 1] ? 1u : 0u) << k;
#endif
    const int32_t count = PopCount(rises);
    if (count < 2) return kWidestCode;
    const int32_t first = std::countr_zero(rises), last = static_cast<int32_t>(std::bit_width(rises)) - 1;
    const int32_t n = count - 1;
    int32_t v = ((last - first) * ProfileStepTable[cls] + n / 2) / n;
    v = (v + 16) / 32;
    v = v < 5 ? 5 : (v > 13 ? 13 : v);
    return static_cast<uint8_t>(v - 4);
}

}  // namespace

size_t RidgePeriodReach(int32_t w, int32_t h) {
    const BlockGrid g = MakeBlockGrid(w, h);
    return HasBlockGrid(w, h) ? PeriodScratch(g, ExtractionLayout::For(g).scratch).end : kNoFit;
}

void EstimateRidgePeriod(ConstImagePlane binary, ConstOrientationMap orientation, RidgePeriodMap periods,
                         StepScratch scratch) {
    const BlockGrid& g = orientation.grid;
    const int32_t w = binary.w, h = binary.h;
    if (!IsBlockGridOf(g, w, h) || !IsBlockGridOf(periods.grid, w, h)) return;
    const PeriodScratch s(g, scratch.begin);
    if (!InsideArea(s.end)) return;
    const int32_t bw = g.bw, bh = g.bh;
    const size_t ubw = static_cast<size_t>(bw);
    const uint8_t* image = binary.pixels;
    const uint8_t* orient = orientation.blocks;
    uint8_t* period = periods.blocks;
    auto Foreground = [&](int32_t i, int32_t j) {
        return (orient[static_cast<ptrdiff_t>(i) * bw + j] & kBackgroundBit) == 0;
    };

    // 1-2. Codes of the measured blocks, 0 elsewhere.
    std::memset(period, 0, static_cast<size_t>(g.nb));
    ptrdiff_t linear[16][10];
    for (int32_t c = 0; c < 16; ++c)
        for (int32_t k = 0; k < 10; ++k)
            linear[c][k] = static_cast<ptrdiff_t>(ProfileOffsetTable[c][k][1]) * w + ProfileOffsetTable[c][k][0];
    // The profiles of a stretch of blocks are gathered first and measured
    // after: the samples are written a byte at a time and read as vectors,
    // which then find them stored.
    constexpr int32_t kStretch = 32;
    alignas(16) uint8_t profiles[kStretch][48];
    int32_t columns[kStretch], classes[kStretch];
    for (int32_t i = 2; i <= bh - 3; i += 2) {
        int32_t n = 0;
        auto Measure = [&] {
            for (int32_t k = 0; k < n; ++k)
                period[static_cast<ptrdiff_t>(i) * bw + columns[k]] = ProfileCode(profiles[k], classes[k]);
            n = 0;
        };
        for (int32_t j = 2; j <= bw - 3; j += 2) {
            if (!Foreground(i, j)) continue;
            int32_t o = orient[static_cast<ptrdiff_t>(i) * bw + j] & kOrientationBits;
            if (o >= 120) o -= 120;
            const int32_t cls = ProfileClass(o);
            GatherProfile(image, w, h, 4 * j + 3, 4 * i + 3, cls, linear[cls], profiles[n]);
            columns[n] = j;
            classes[n] = cls;
            if (++n == kStretch) Measure();
        }
        Measure();
    }

    // 3. Averages over the codes; the ring keeps the codes of rows already
    // overwritten by averages.
    uint8_t* ring = scratch.At<uint8_t>(s.codes);
    int32_t* sums = scratch.At<int32_t>(s.sums);
    int32_t* counts = scratch.At<int32_t>(s.counts);
    std::memset(sums, 0, 4 * ubw);
    std::memset(counts, 0, 4 * ubw);
    for (int32_t r = 0; r < bh + kRadius; ++r) {
        const int32_t old = r - 2 * kRadius - 1;
        if (old >= 0) {
            const uint8_t* codes = ring + static_cast<size_t>(old % kRing) * ubw;
            for (int32_t j = 0; j < bw; ++j) {
                sums[j] -= codes[j];
                counts[j] -= codes[j] != 0 ? 1 : 0;
            }
        }
        if (r < bh) {
            uint8_t* codes = ring + static_cast<size_t>(r % kRing) * ubw;
            std::memcpy(codes, period + static_cast<size_t>(r) * ubw, ubw);
            for (int32_t j = 0; j < bw; ++j) {
                sums[j] += codes[j];
                counts[j] += codes[j] != 0 ? 1 : 0;
            }
        }
        const int32_t o = r - kRadius;
        if (o < 0) continue;
        uint8_t* out = period + static_cast<size_t>(o) * ubw;
        int32_t sum = 0, cnt = 0;
        for (int32_t j = 0; j < kRadius && j < bw; ++j) {
            sum += sums[j];
            cnt += counts[j];
        }
        for (int32_t j = 0; j < bw; ++j) {
            if (j + kRadius < bw) {
                sum += sums[j + kRadius];
                cnt += counts[j + kRadius];
            }
            if (j - kRadius - 1 >= 0) {
                sum -= sums[j - kRadius - 1];
                cnt -= counts[j - kRadius - 1];
            }
            if (!Foreground(o, j))
                out[j] = 0;
            else
                out[j] = cnt > 0 ? static_cast<uint8_t>(DivideSmall(static_cast<uint32_t>(cnt / 2 + 4 * sum),
                                                                     static_cast<uint32_t>(cnt)))
                                 : kHole;
        }
    }

    // 4. Holes take the first usable value at distance 1..5 to the left,
    // right, above or below; holes filled earlier in the scan count.
    for (int32_t i = 0; i < bh; ++i) {
        for (int32_t j = 0; j < bw; ++j) {
            uint8_t& v = period[static_cast<ptrdiff_t>(i) * bw + j];
            if (v != kHole) continue;
            uint8_t found = 0;
            for (int32_t d = 1; d <= kFillDistance && found == 0; ++d) {
                const int32_t cand[4][2] = {{i, j - d}, {i, j + d}, {i - d, j}, {i + d, j}};
                for (const auto& c : cand) {
                    if (c[0] < 0 || c[0] >= bh || c[1] < 0 || c[1] >= bw) continue;
                    const uint8_t n = period[static_cast<ptrdiff_t>(c[0]) * bw + c[1]] & 127;
                    if (n != 0) {
                        found = n;
                        break;
                    }
                }
            }
            v = found != 0 ? found : kUnfilled;
        }
    }
}

}  // namespace quorvane
