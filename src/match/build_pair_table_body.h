// SPDX-License-Identifier: Apache-2.0
// The body of the pair-table build (BuildPairTable), shared by its plain,
// SSE2 and AVX2 forms: each form's file includes this header and
// instantiates GeneratePairsOf with its kernels (ComputeRow, EighthSmallest,
// MaskBelow over the neighbour rows, in blocks of 8 columns). Everything here
// has internal linkage, so that code compiled for AVX2 never stands in for
// the same function of another form.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "core/geometry.h"
#include "core/simd.h"
#include "match/matcher_tables.h"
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

inline int PopCount(uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((v * 0x0101010101010101ull) >> 56);
}

inline int LowestBit(uint64_t v) { return std::countr_zero(v); }

inline int16_t Saturate(int32_t v) {
    return static_cast<int16_t>(v < -kCoordinateLimit ? -kCoordinateLimit : v > kCoordinateLimit ? kCoordinateLimit : v);
}

// Row j of the neighbour matrix: the squared distance to every minutia that
// lies 20..120 pixels away (each axis within 120), kNoLink elsewhere; returns
// the mask of links. Blocks of 8 columns cover the list.
// Thinning of row j (the other rows keep their links to it): the neighbours
// the row keeps out of its links, at most 8. With d8 the eighth smallest
// squared distance of the row:
// up to 15 links, dropping the farthest link (count - 8) times, the lowest
// position first among equal distances, keeps the links nearer than d8 and,
// at d8, those of the highest positions. From 16 links the row keeps every
// link within the radius t = IntegerSqrt(d8) (by whole pixels) and, at
// radius t, the links of the lowest positions.
template <class K, int blocks>
uint64_t ThinRow(const MatcherScratch& s, int j, uint64_t links) {
    const int count = PopCount(links);
    if (count <= kMaxNeighbours) return links;
    const int32_t d8 = s.eighth[j];
    if (count < kDenseRow) {
        uint64_t kept = K::template MaskBelow<blocks>(s, j, d8);
        uint64_t at = K::template MaskBelow<blocks>(s, j, d8 + 1) & ~kept;
        for (int room = kMaxNeighbours - PopCount(kept); room > 0; --room) {
            const uint64_t top = uint64_t{1} << (63 - std::countl_zero(at));
            kept |= top;
            at ^= top;
        }
        return kept;
    }
    const int32_t t = PairLength(d8);
    const uint64_t inner = K::template MaskBelow<blocks>(s, j, t * t);
    uint64_t at = K::template MaskBelow<blocks>(s, j, (t + 1) * (t + 1)) & ~inner;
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

inline int32_t SegmentDirection(int32_t dx, int32_t dy) {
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
// pair are not needed. open() runs once the columns' positions are set,
// take(p, j, k) receives the pairs in generation order; returns their number.
// Rows are handled in blocks of 8 columns, as many as the list needs.
template <class K, int blocks, class Open, class Take>
QUORVANE_ALWAYS_INLINE int32_t ListPairs(MatcherScratch& s, const MinutiaList& list, int n, Open&& open, Take&& take) {
    // Every column of the rows (the kernels may work past 8 * blocks): far
    // points, then the list's positions over the first n.
    for (int i = 0; i < kRowWidth; ++i) s.x[i] = s.y[i] = kFarAway;
    for (int i = 0; i < n; ++i) {
        s.x[i] = Saturate(list.minutiae[i].x);
        s.y[i] = Saturate(list.minutiae[i].y);
    }
    open();
    // The rows of the list (their padding columns link nowhere), then the
    // eighth smallest of each.
    for (int j = 0; j < n; ++j) s.links[j] = K::template ComputeRow<blocks>(s, j);
    K::template EighthSmallest<blocks>(s, n);
    for (int i = 0; i < n; ++i) s.keptBy[i] = 0;
    int32_t pairs = 0;
    for (int j = 0; j < n; ++j) {
        const uint64_t kept = ThinRow<K, blocks>(s, j, s.links[j]);
        const uint64_t bit = uint64_t{1} << j;
        for (uint64_t later = kept & ~((bit << 1) - 1); later; later &= later - 1) s.keptBy[LowestBit(later)] |= bit;
        // Pairs that an earlier row kept were generated there.
        for (uint64_t m = kept & ~s.keptBy[j]; m; m &= m - 1) {
            if (pairs == kMaxPairs) return pairs;
            take(pairs++, j, LowestBit(m));
        }
    }
    return pairs;
}

// The pairs into out: one at a time (MakePair), or, where the kernels build
// them in batches (K::kListsPairs), noted in a K::PairList first (Open(s,
// list, n) once the positions are set, Note(p, j, k) for each pair, Close(pairs)
// after the last) and handed to K::MakePairs.
template <class K, int blocks>
int32_t GeneratePairs(MatcherScratch& s, const MinutiaList& list, int n, PairEntry* out) {
    if constexpr (K::kListsPairs) {
        typename K::PairList listed;
        const int32_t pairs = ListPairs<K, blocks>(
            s, list, n, [&] { listed.Open(s, list, n); }, [&](int32_t p, int j, int k) { listed.Note(p, j, k); });
        listed.Close(pairs);
        K::MakePairs(listed, pairs, out);
        return pairs;
    } else {
        return ListPairs<K, blocks>(
            s, list, n, [] {}, [&](int32_t p, int j, int k) { MakePair(s, list, j, k, s.distance[j][k], out[p]); });
    }
}

// GeneratePairs for the blocks of 8 columns that n minutiae take.
template <class K>
int32_t GeneratePairsOf(MatcherScratch& s, const MinutiaList& list, int n, PairEntry* out) {
    switch ((n + 7) / 8) {
        case 1: return GeneratePairs<K, 1>(s, list, n, out);
        case 2: return GeneratePairs<K, 2>(s, list, n, out);
        case 3: return GeneratePairs<K, 3>(s, list, n, out);
        case 4: return GeneratePairs<K, 4>(s, list, n, out);
        case 5: return GeneratePairs<K, 5>(s, list, n, out);
        case 6: return GeneratePairs<K, 6>(s, list, n, out);
        case 7: return GeneratePairs<K, 7>(s, list, n, out);
        default: return GeneratePairs<K, 8>(s, list, n, out);
    }
}

}  // namespace
}  // namespace quorvane
