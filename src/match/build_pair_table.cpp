// SPDX-License-Identifier: Apache-2.0
// BuildPairTable: the neighbour rows, their thinning and the pairs
// (build_pair_table_body.h), with the plain kernels here and the SSE2 and AVX2
// kernels in build_pair_table_sse2.cpp and _avx2.cpp; the form that runs is
// chosen once (core/simd_dispatch.h). All give the same table.
#include "match/build_pair_table_body.h"
#include "match/build_pair_table_forms.h"
#include "match/pair_tables.h"

namespace quorvane {

namespace {

struct PlainKernels {
    static constexpr bool kListsPairs = false;  // pairs made one at a time (MakePair)

    // Row j of the neighbour matrix: the squared distance to every minutia
    // that lies 20..120 pixels away (each axis within 120), kNoLink
    // elsewhere; returns the mask of links.
    template <int blocks>
    static uint64_t ComputeRow(MatcherScratch& s, int j) {
        uint64_t mask = 0;
        int16_t* const row = s.distance[j];
        for (int k = 0; k < 8 * blocks; ++k) {
            int32_t dx = int32_t{s.x[k]} - s.x[j], dy = int32_t{s.y[k]} - s.y[j];
            dx = dx < -kAxisClamp ? -kAxisClamp : dx > kAxisClamp ? kAxisClamp : dx;
            dy = dy < -kAxisClamp ? -kAxisClamp : dy > kAxisClamp ? kAxisClamp : dy;
            const int32_t d2 = dx * dx + dy * dy;
            const bool link = d2 >= kMinSquaredDistance && d2 <= kMaxSquaredDistance;
            row[k] = link ? static_cast<int16_t>(d2) : kNoLink;
            if (link) mask |= uint64_t{1} << k;
        }
        return mask;
    }

    // The eighth smallest squared distance of every row (kNoLink for rows of
    // fewer than 8 links), each inserted into a sorted list of the 8 smallest.
    template <int blocks>
    static void EighthSmallest(MatcherScratch& s, int n) {
        for (int j = 0; j < n; ++j) {
            int16_t sorted[kMaxNeighbours];
            for (int16_t& v : sorted) v = kNoLink;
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
    }

    // Mask of the columns of row j below limit (links only).
    template <int blocks>
    static uint64_t MaskBelow(const MatcherScratch& s, int j, int32_t limit) {
        uint64_t mask = 0;
        const int16_t* const row = s.distance[j];
        for (int k = 0; k < 8 * blocks; ++k)
            if (row[k] < limit) mask |= uint64_t{1} << k;
        return mask;
    }
};

int32_t GeneratePairsPlain(MatcherScratch& s, const MinutiaList& list, int n, PairEntry* out) {
    return GeneratePairsOf<PlainKernels>(s, list, n, out);
}

struct PairTableForms {
    using Form = int32_t (*)(MatcherScratch&, const MinutiaList&, int, PairEntry*);
    static constexpr Form plain = GeneratePairsPlain;
    static constexpr Form sse2 = QUORVANE_SSE2_FORM(GeneratePairsSse2);
    static constexpr Form avx2 = QUORVANE_AVX2_FORM(GeneratePairsAvx2);
};

// Both directions: a counting sort by length; equal lengths come out in the reverse of
// their generation order. Each pair yields itself and its reverse.
void SortBothDirections(const PairEntry* generated, int32_t pairs, PairEntry* entries) {
    uint16_t end[124] = {};  // by length (at most 120), rounded up to 4
    for (int32_t p = 0; p < pairs; ++p) ++end[generated[p].length];
    RunningSums16(end, 124);  // at most 200 pairs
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

}  // namespace

int32_t BuildPairTable(MatcherScratch& s, const MinutiaList& list, PairEntry* entries, bool bothDirections) {
    const int n = ListCount(list);
    if (n < 3) return 0;
    if (!bothDirections) return SimdStep<PairTableForms>::Run(s, list, n, entries);
    const int32_t pairs = SimdStep<PairTableForms>::Run(s, list, n, s.generated);
    SortBothDirections(s.generated, pairs, entries);
    return 2 * pairs;
}

}  // namespace quorvane
