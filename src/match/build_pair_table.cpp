#include <array>
#include <bit>

#include "core/geometry.h"
#include "core/simd.h"
#include "match/pair_tables.h"
#include "match/small_tables.h"

namespace quorvane {

namespace {

constexpr int32_t kMinSquaredDistance = 400;    // 20 pixels
constexpr int32_t kMaxSquaredDistance = 14400;  // 120 pixels
constexpr int32_t kAxisClamp = 121;             // beyond 120 on an axis nothing links
constexpr int16_t kNoLink = 0x7FFF;
constexpr int16_t kCoordinateLimit = 16000;     // positions are held in 16 bits
constexpr int16_t kFarAway = 0x7FFF;            // padding beyond the list
constexpr int kDenseRow = 16;                   // from here rows are thinned by whole radii

int PopCount(uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((v * 0x0101010101010101ull) >> 56);
}

int LowestBit(uint64_t v) { return std::countr_zero(v); }

int16_t Saturate(int32_t v) {
    return static_cast<int16_t>(v < -kCoordinateLimit ? -kCoordinateLimit : v > kCoordinateLimit ? kCoordinateLimit : v);
}

// Row j of the neighbour matrix: the squared distance to every minutia that
// lies 20..120 pixels away (each axis within 120), kNoLink elsewhere; returns
// the mask of links. Blocks of 8 columns cover the list.
template <int blocks>
uint64_t ComputeRow(MatcherScratch& s, int j) {
    uint64_t mask = 0;
    int16_t* const row = s.distance[j];
#if QUORVANE_SSE2
    const __m128i xj = _mm_set1_epi16(s.x[j]), yj = _mm_set1_epi16(s.y[j]);
    const __m128i lo = _mm_set1_epi16(-kAxisClamp), hi = _mm_set1_epi16(kAxisClamp);
    const __m128i minD = _mm_set1_epi16(kMinSquaredDistance - 1), maxD = _mm_set1_epi16(kMaxSquaredDistance + 1);
    const __m128i none = _mm_set1_epi16(kNoLink);
    for (int b = 0; b < blocks; ++b) {
        __m128i dx = _mm_subs_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(s.x + 8 * b)), xj);
        __m128i dy = _mm_subs_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(s.y + 8 * b)), yj);
        dx = _mm_min_epi16(_mm_max_epi16(dx, lo), hi);
        dy = _mm_min_epi16(_mm_max_epi16(dy, lo), hi);
        const __m128i d2 = _mm_add_epi16(_mm_mullo_epi16(dx, dx), _mm_mullo_epi16(dy, dy));
        const __m128i link = _mm_and_si128(_mm_cmpgt_epi16(d2, minD), _mm_cmplt_epi16(d2, maxD));
        _mm_store_si128(reinterpret_cast<__m128i*>(row + 8 * b),
                        _mm_or_si128(_mm_and_si128(link, d2), _mm_andnot_si128(link, none)));
        const uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(link, _mm_setzero_si128())));
        mask |= uint64_t{bits & 0xFFu} << (8 * b);
    }
#else
    for (int k = 0; k < 8 * blocks; ++k) {
        int32_t dx = int32_t{s.x[k]} - s.x[j], dy = int32_t{s.y[k]} - s.y[j];
        dx = dx < -kAxisClamp ? -kAxisClamp : dx > kAxisClamp ? kAxisClamp : dx;
        dy = dy < -kAxisClamp ? -kAxisClamp : dy > kAxisClamp ? kAxisClamp : dy;
        const int32_t d2 = dx * dx + dy * dy;
        const bool link = d2 >= kMinSquaredDistance && d2 <= kMaxSquaredDistance;
        row[k] = link ? static_cast<int16_t>(d2) : kNoLink;
        if (link) mask |= uint64_t{1} << k;
    }
#endif
    return mask;
}

// The eighth smallest squared distance of every row (kNoLink for rows of
// fewer than 8 links), 8 rows at a time: the matrix is symmetric, so the
// columns of 8 consecutive rows are read as rows, and each column is
// inserted into the lane-wise sorted list of the 8 smallest so far.
template <int blocks>
void EighthSmallest(MatcherScratch& s, int n) {
    for (int b = 0; b < blocks; ++b) {
#if QUORVANE_SSE2
        __m128i sorted[kMaxNeighbours];
        for (__m128i& v : sorted) v = _mm_set1_epi16(kNoLink);
        for (int k = 0; k < n; ++k) {
            const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(s.distance[k] + 8 * b));
            // Insertion: new[i] = max(old[i - 1], min(old[i], v)), new[0] = min(old[0], v).
            for (int i = kMaxNeighbours - 1; i > 0; --i)
                sorted[i] = _mm_max_epi16(sorted[i - 1], _mm_min_epi16(sorted[i], v));
            sorted[0] = _mm_min_epi16(sorted[0], v);
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(s.eighth + 8 * b), sorted[kMaxNeighbours - 1]);
#else
        for (int lane = 0; lane < 8 && 8 * b + lane < n; ++lane) {
            int16_t sorted[kMaxNeighbours];
            for (int16_t& v : sorted) v = kNoLink;
            const int j = 8 * b + lane;
            for (int k = 0; k < n; ++k) {
                const int16_t v = s.distance[j][k];
                for (int i = kMaxNeighbours - 1; i > 0; --i) {
                    const int16_t lower = v < sorted[i] ? v : sorted[i];
                    sorted[i] = sorted[i - 1] > lower ? sorted[i - 1] : lower;
                }
                sorted[0] = v < sorted[0] ? v : sorted[0];
            }
            s.eighth[j] = sorted[kMaxNeighbours - 1];
        }
#endif
    }
}

// Mask of the columns of row j below limit (links only).
template <int blocks>
uint64_t MaskBelow(const MatcherScratch& s, int j, int32_t limit) {
    uint64_t mask = 0;
    const int16_t* const row = s.distance[j];
#if QUORVANE_SSE2
    const __m128i l = _mm_set1_epi16(static_cast<int16_t>(limit));
    for (int b = 0; b < blocks; b += 2) {
        const __m128i c0 = _mm_cmplt_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(row + 8 * b)), l);
        const __m128i c1 = _mm_cmplt_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(row + 8 * b + 8)), l);
        mask |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(c0, c1)))} << (8 * b);
    }
    if (blocks < 8) mask &= (uint64_t{1} << (8 * blocks)) - 1;
#else
    for (int k = 0; k < 8 * blocks; ++k)
        if (row[k] < limit) mask |= uint64_t{1} << k;
#endif
    return mask;
}

// Thinning of row j (the other rows keep their links to it): the neighbours
// the row keeps out of its links, at most 8. With d8 the eighth smallest
// squared distance of the row:
// up to 15 links, dropping the farthest link (count - 8) times, the lowest
// position first among equal distances, keeps the links nearer than d8 and,
// at d8, those of the highest positions. From 16 links the row keeps every
// link within the radius t = IntegerSqrt(d8) (by whole pixels) and, at
// radius t, the links of the lowest positions.
template <int blocks>
uint64_t ThinRow(const MatcherScratch& s, int j, uint64_t links) {
    const int count = PopCount(links);
    if (count <= kMaxNeighbours) return links;
    const int32_t d8 = s.eighth[j];
    if (count < kDenseRow) {
        uint64_t kept = MaskBelow<blocks>(s, j, d8);
        uint64_t at = MaskBelow<blocks>(s, j, d8 + 1) & ~kept;
        for (int room = kMaxNeighbours - PopCount(kept); room > 0; --room) {
            const uint64_t top = uint64_t{1} << (63 - std::countl_zero(at));
            kept |= top;
            at ^= top;
        }
        return kept;
    }
    const int32_t t = PairLength(d8);
    const uint64_t inner = MaskBelow<blocks>(s, j, t * t);
    uint64_t at = MaskBelow<blocks>(s, j, (t + 1) * (t + 1)) & ~inner;
    uint64_t kept = inner;
    for (int room = kMaxNeighbours - PopCount(inner); room > 0; --room, at &= at - 1) kept |= at & (~at + 1);
    return kept;
}

// DirectionBetweenPoints for two linked minutiae (both differences within
// 120, not both 0), folding the quadrant by one table read: by (dx > 0, dy <
// 0) and the first-quadrant angle e (0..60), the direction e, 240 - e,
// 120 - e or 120 + e (240 read as 0). On the x axis (dy = 0) e is 0, where
// the folds on either side of the axis agree, so one sign bit of dy serves.
constexpr std::array<uint8_t, 4 * 64> kQuadrantFold = [] {
    std::array<uint8_t, 4 * 64> t{};
    for (int e = 0; e < 64; ++e) {
        t[static_cast<size_t>(0 * 64 + e)] = static_cast<uint8_t>(120 - e);         // dx <= 0, dy >= 0
        t[static_cast<size_t>(1 * 64 + e)] = static_cast<uint8_t>(120 + e);         // dx <= 0, dy < 0
        t[static_cast<size_t>(2 * 64 + e)] = static_cast<uint8_t>(e);               // dx > 0, dy >= 0
        t[static_cast<size_t>(3 * 64 + e)] = static_cast<uint8_t>(e == 0 ? 0 : 240 - e);  // dx > 0, dy < 0
    }
    return t;
}();

int32_t SegmentDirection(int32_t dx, int32_t dy) {
    const int32_t e = AngleTable[Abs32(dy) * 128 + Abs32(dx)];
    const uint32_t q = (static_cast<uint32_t>(-dx) >> 31) << 1 | static_cast<uint32_t>(dy) >> 31;
    return kQuadrantFold[q * 64 + static_cast<uint32_t>(e)];
}

// The pair (j, k). The segment is taken between the positions as the rows
// hold them, so that its components stay within 120 whatever the list holds.

QUORVANE_ALWAYS_INLINE void MakePair(const MatcherScratch& s, const MinutiaList& list, int j, int k,
                                     int32_t squaredDistance, PairEntry& e) {
    const int32_t f = SegmentDirection(int32_t{s.x[k]} - s.x[j], int32_t{s.y[k]} - s.y[j]);
    e.first = static_cast<uint8_t>(j);
    e.second = static_cast<uint8_t>(k);
    e.length = static_cast<uint8_t>(PairLength(squaredDistance));
    e.segment = static_cast<uint8_t>(f);
    e.angleFirst = static_cast<uint8_t>(WrapSmall(f - list.minutiae[j].direction));
    e.angleSecond = static_cast<uint8_t>(WrapSmall(f + 120 - list.minutiae[k].direction));
}

// Linking, thinning and pair generation, row by row: a pair exists when at least one of its minutiae
// kept the other, and is seen from the lower position when that one kept it.
// At most 200 pairs, those of the earliest minutiae; rows after the 200th
// pair are not needed.
// Rows are handled in blocks of 8 columns, as many as the list needs.
template <int blocks>
int32_t GeneratePairs(MatcherScratch& s, const MinutiaList& list, int n, PairEntry* out) {
    for (int i = 0; i < 8 * blocks; ++i) {
        s.x[i] = i < n ? Saturate(list.minutiae[i].x) : kFarAway;
        s.y[i] = i < n ? Saturate(list.minutiae[i].y) : kFarAway;
    }
    // The rows of the list (their padding columns link nowhere), then the
    // eighth smallest of each.
    for (int j = 0; j < n; ++j) s.links[j] = ComputeRow<blocks>(s, j);
    EighthSmallest<blocks>(s, n);
    for (int i = 0; i < n; ++i) s.keptBy[i] = 0;
    int32_t pairs = 0;
    for (int j = 0; j < n; ++j) {
        const uint64_t kept = ThinRow<blocks>(s, j, s.links[j]);
        const uint64_t bit = uint64_t{1} << j;
        for (uint64_t later = kept & ~((bit << 1) - 1); later; later &= later - 1) s.keptBy[LowestBit(later)] |= bit;
        // Pairs that an earlier row kept were generated there.
        for (uint64_t m = kept & ~s.keptBy[j]; m; m &= m - 1) {
            if (pairs == kMaxPairs) return pairs;
            const int k = LowestBit(m);
            MakePair(s, list, j, k, s.distance[j][k], out[pairs++]);
        }
    }
    return pairs;
}

// Both directions: a counting sort by length; equal lengths come out in the reverse of
// their generation order. Each pair yields itself and its reverse.
void SortBothDirections(const PairEntry* generated, int32_t pairs, PairEntry* entries) {
    int32_t end[121] = {};
    for (int32_t p = 0; p < pairs; ++p) ++end[generated[p].length];
    int32_t running = 0;
    for (int32_t l = 0; l <= 120; ++l) {
        running += end[l];
        end[l] = running;
    }
    for (int32_t p = 0; p < pairs; ++p) {
        const PairEntry& g = generated[p];
        const int32_t q = --end[g.length];
        entries[2 * q] = g;
        PairEntry& r = entries[2 * q + 1];
        r.first = g.second;
        r.second = g.first;
        r.length = g.length;
        r.segment = static_cast<uint8_t>(ReverseDirection(g.segment));
        r.angleFirst = g.angleSecond;
        r.angleSecond = g.angleFirst;
    }
}

int32_t GeneratePairs(MatcherScratch& s, const MinutiaList& list, int n, PairEntry* out) {
    switch ((n + 7) / 8) {
        case 1: return GeneratePairs<1>(s, list, n, out);
        case 2: return GeneratePairs<2>(s, list, n, out);
        case 3: return GeneratePairs<3>(s, list, n, out);
        case 4: return GeneratePairs<4>(s, list, n, out);
        case 5: return GeneratePairs<5>(s, list, n, out);
        case 6: return GeneratePairs<6>(s, list, n, out);
        case 7: return GeneratePairs<7>(s, list, n, out);
        default: return GeneratePairs<8>(s, list, n, out);
    }
}

}  // namespace

int32_t BuildPairTable(MatcherScratch& s, const MinutiaList& list, PairEntry* entries, bool bothDirections) {
    const int n = ListCount(list);
    if (n < 3) return 0;
    if (!bothDirections) return GeneratePairs(s, list, n, entries);
    const int32_t pairs = GeneratePairs(s, list, n, s.generated);
    SortBothDirections(s.generated, pairs, entries);
    return 2 * pairs;
}

}  // namespace quorvane
