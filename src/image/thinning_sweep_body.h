// SPDX-License-Identifier: Apache-2.0
// One sub-iteration of thinning over the bit mirror, shared by its plain,
// SSE2 and AVX2 forms: each form's file includes this header and
// instantiates SweepSubIteration with its lanes L (one, two or four 64-pixel
// words: White, Load, Store, AllZero, LeftOf, RightOf over a value with |, &
// and AndNot). Everything here has internal linkage, so that code compiled
// for AVX2 never stands in for the same function of another form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/thinning_logic.h"

namespace quorvane::thinning {
namespace {

// Rows of words words (a multiple of L::kWords). Row y is decided on the row
// above as already changed in this sub-iteration (its copy before the change
// is kept in copies) and on the row below as not yet changed; rows whose flag
// is set could not change and are skipped. Returns true when it deleted a
// pixel.
template <class L>
bool SweepSubIteration(int32_t h, size_t words, int32_t table, uint8_t* flags, uint64_t* plane,
                       const uint64_t* decidable, uint64_t* copies[2]) {
    using V = decltype(L::White());
    const V white = L::White();  // beyond the row
    bool changed = false;
    const uint64_t* above = plane;  // row 0 never changes
    for (int32_t y = 1; y + 1 < h; ++y) {
        uint64_t* row = plane + static_cast<size_t>(y) * words;
        if (flags[y]) {
            above = row;
            continue;
        }
        flags[y] = 1;
        uint64_t* here = above == copies[0] ? copies[1] : copies[0];
        for (size_t k = 0; k < words; k += L::kWords) L::Store(here + k, L::Load(row + k));
        const uint64_t* below = row + words;  // not changed yet
        // Words k-1, k, k+1 of the three rows slide along.
        V a0 = white, a1 = L::Load(above), c0 = white, c1 = L::Load(here), b0 = white, b1 = L::Load(below);
        for (size_t k = 0; k < words; k += L::kWords) {
            const bool last = k + L::kWords == words;
            const V a2 = last ? white : L::Load(above + k + L::kWords);
            const V c2 = last ? white : L::Load(here + k + L::kWords);
            const V b2 = last ? white : L::Load(below + k + L::kWords);
            const V black = AndNot(c1, L::Load(decidable + k));
            if (!L::AllZero(black)) {
                const BasicNeighbours<V> n = {L::LeftOf(a0, a1),  L::LeftOf(b0, b1), a1, b1, L::RightOf(a1, a2),
                                              L::RightOf(b1, b2), L::LeftOf(c0, c1), L::RightOf(c1, c2)};
                const V deleted = black & (table == 0 ? DeletedBySubIteration1(n) : DeletedBySubIteration2(n));
                if (!L::AllZero(deleted)) {
                    L::Store(row + k, L::Load(row + k) | deleted);
                    flags[y] = 0;
                    changed = true;
                }
            }
            a0 = a1;
            a1 = a2;
            c0 = c1;
            c1 = c2;
            b0 = b1;
            b1 = b2;
        }
        above = here;
    }
    return changed;
}

}  // namespace
}  // namespace quorvane::thinning
