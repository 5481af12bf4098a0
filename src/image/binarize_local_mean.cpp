// BinarizeByLocalMean: a pixel at least as bright as the mean of its clipped
// 11 x 11 window (n * p >= sum) becomes 255, a darker one 0. Running column
// sums over a ring of the original rows; output row y is written once input
// row y + 5 has been added. The SSE2 form works the rows in vectors and
// gives the same bytes.
#include <cstring>

#include "core/simd.h"
#include "image/box_sums.h"
#include "image/ridge_steps.h"
#include "image/step_scratch.h"

namespace quorvane {
namespace {

constexpr int32_t kRadius = 5;
constexpr int32_t kRing = 2 * kRadius + 1;

struct LocalMeanScratch {
    size_t rows, sums, boxes, end;
    LocalMeanScratch(int32_t w, size_t begin) {
        ScratchCarver c(begin);
        rows = c.Take(kRing * static_cast<size_t>(w));
        sums = c.Take(2 * static_cast<size_t>(w));   // 16-bit column sums, at most 11 * 255
        boxes = c.Take(2 * static_cast<size_t>(w));  // 16-bit window sums, at most 121 * 255
        end = c.next;
    }
};

inline uint32_t Span(int32_t i, int32_t n) {
    const int32_t lo = i - kRadius < 0 ? 0 : i - kRadius;
    const int32_t hi = i + kRadius > n - 1 ? n - 1 : i + kRadius;
    return static_cast<uint32_t>(hi - lo + 1);
}

#if QUORVANE_SSE2
using simd::Load;
using simd::Store;

// One output row: the 11-wide sums of the column sums as sums of three
// (kept in box) and two, compared with ny * 11 * p; the clipped columns at
// either end with running sums. w >= 18.
void BinarizeRow(const uint16_t* cols, const uint8_t* p, uint32_t ny, int32_t w, uint16_t* box, uint8_t* out) {
    SumsOfThree(cols, w, box);
    const __m128i zero = _mm_setzero_si128();
    const __m128i n = simd::Set16(static_cast<int32_t>(ny * 11));
    auto Eight = [&](int32_t c) {
        const __m128i sum = _mm_add_epi16(
            _mm_add_epi16(_mm_add_epi16(Load(box + c - 4), Load(box + c - 1)), Load(box + c + 2)),
            _mm_add_epi16(Load(cols + c + 4), Load(cols + c + 5)));  // columns c-5 .. c+5
        const __m128i np = _mm_mullo_epi16(_mm_unpacklo_epi8(simd::Load8(p + c), zero), n);
        const __m128i dark = _mm_cmpgt_epi16(sum, np);  // n * p < sum
        const __m128i v = _mm_andnot_si128(dark, simd::Set16(255));
        simd::Store8(out + c, _mm_packus_epi16(v, v));
    };
    int32_t x = kRadius;
    for (; x + 8 <= w - kRadius; x += 8) Eight(x);
    if (x < w - kRadius) Eight(w - kRadius - 8);
    EdgeWindows<kRadius>(cols, w, [&](int32_t c, uint32_t sum, uint32_t columns) {
        out[c] = ny * columns * p[c] >= sum ? 255 : 0;
    });
}
#endif

}  // namespace

size_t BinarizeByLocalMeanReach(int32_t w, int32_t h) {
    return HasBlockGrid(w, h) ? LocalMeanScratch(w, ExtractionLayout::For(MakeBlockGrid(w, h)).scratch).end : kNoFit;
}

namespace {

// The plain form: the reference of the step.
[[maybe_unused]] void BinarizeByLocalMeanPlain(ImagePlane grey, StepScratch scratch, const LocalMeanScratch& s) {
    const int32_t w = grey.w, h = grey.h;
    const size_t uw = static_cast<size_t>(w);
    uint8_t* image = grey.pixels;
    uint8_t* ring = scratch.At<uint8_t>(s.rows);
    uint16_t* cols = scratch.At<uint16_t>(s.sums);
    uint16_t* box = scratch.At<uint16_t>(s.boxes);
    std::memset(cols, 0, 2 * uw);
    auto Slot = [&](int32_t y) { return ring + static_cast<size_t>(y % kRing) * uw; };
    const int32_t inner0 = kRadius < w ? kRadius : w;  // columns with a whole window
    const int32_t inner1 = w - kRadius > inner0 ? w - kRadius : inner0;

    for (int32_t t = 0; t < h + kRadius; ++t) {
        if (t - kRing >= 0 && t - kRing < h) {
            const uint8_t* old = Slot(t - kRing);
            for (int32_t x = 0; x < w; ++x) cols[x] = static_cast<uint16_t>(cols[x] - old[x]);
        }
        if (t < h) {
            uint8_t* copy = Slot(t);
            std::memcpy(copy, image + static_cast<size_t>(t) * uw, uw);
            for (int32_t x = 0; x < w; ++x) cols[x] = static_cast<uint16_t>(cols[x] + copy[x]);
        }
        const int32_t o = t - kRadius;
        if (o < 0) continue;
        const uint8_t* p = Slot(o);
        uint8_t* out = image + static_cast<size_t>(o) * uw;
        const uint32_t ny = Span(o, h);
        for (int32_t x = inner0; x < inner1; ++x)
            box[x] = static_cast<uint16_t>(cols[x - 5] + cols[x - 4] + cols[x - 3] + cols[x - 2] + cols[x - 1] +
                                           cols[x] + cols[x + 1] + cols[x + 2] + cols[x + 3] + cols[x + 4] +
                                           cols[x + 5]);
        const uint16_t n = static_cast<uint16_t>(ny * 11);
        for (int32_t x = inner0; x < inner1; ++x) out[x] = static_cast<uint16_t>(n * p[x]) >= box[x] ? 255 : 0;
        auto Clipped = [&](int32_t x) {
            uint32_t sum = 0;
            for (int32_t k = x - kRadius; k <= x + kRadius; ++k)
                if (k >= 0 && k < w) sum += cols[k];
            out[x] = ny * Span(x, w) * p[x] >= sum ? 255 : 0;
        };
        for (int32_t x = 0; x < inner0; ++x) Clipped(x);
        for (int32_t x = inner1; x < w; ++x) Clipped(x);
    }
}

#if QUORVANE_SSE2
// The same pass with the rows in vectors; rows of at least 18 pixels.
void BinarizeByLocalMeanSse2(ImagePlane grey, StepScratch scratch, const LocalMeanScratch& s) {
    const int32_t w = grey.w, h = grey.h;
    const size_t uw = static_cast<size_t>(w);
    uint8_t* image = grey.pixels;
    uint8_t* ring = scratch.At<uint8_t>(s.rows);
    uint16_t* cols = scratch.At<uint16_t>(s.sums);
    uint16_t* box = scratch.At<uint16_t>(s.boxes);
    std::memset(cols, 0, 2 * uw);
    auto Slot = [&](int32_t y) { return ring + static_cast<size_t>(y % kRing) * uw; };
    for (int32_t t = 0; t < h + kRadius; ++t) {
        const int32_t leaving = t - kRing;
        if (t < h) {
            uint8_t* copy = Slot(t);  // the ring row of `leaving`, when there is one
            const uint8_t* row = image + static_cast<size_t>(t) * uw;
            MoveColumnSums(cols, row, leaving >= 0 ? copy : nullptr, w);
            std::memcpy(copy, row, uw);
        } else if (leaving >= 0 && leaving < h) {
            MoveColumnSums(cols, nullptr, Slot(leaving), w);
        }
        const int32_t o = t - kRadius;
        if (o < 0) continue;
        BinarizeRow(cols, Slot(o), Span(o, h), w, box, image + static_cast<size_t>(o) * uw);
    }
}
#endif

}  // namespace

void BinarizeByLocalMean(ImagePlane grey, StepScratch scratch) {
    if (!HasBlockGrid(grey.w, grey.h)) return;
    const LocalMeanScratch s(grey.w, scratch.begin);
    if (!InsideArea(s.end)) return;
#if QUORVANE_SSE2
    if (grey.w >= 2 * kRadius + 8) {
        BinarizeByLocalMeanSse2(grey, scratch, s);
        return;
    }
#endif
    BinarizeByLocalMeanPlain(grey, scratch, s);
}

}  // namespace quorvane
