// SPDX-License-Identifier: Apache-2.0
// The two thinning deletion tables as boolean formulas over the neighbours,
// so that 64 pixels of a binary image are decided at once (one bit a pixel,
// set when white). A compile-time check holds them equal to ThinningTables.
#pragma once

#include <cstdint>

namespace quorvane {

// Neighbour masks: ul = (x-1, y-1), dl = (x-1, y+1), u = (x, y-1),
// d = (x, y+1), ur = (x+1, y-1), dr = (x+1, y+1), l = (x-1, y), r = (x+1, y).
// T is a word of pixel bits (uint64_t, or a vector type with |, & and AndNot).
template <class T>
struct BasicNeighbours {
    T ul, dl, u, d, ur, dr, l, r;
};
using Neighbours = BasicNeighbours<uint64_t>;

// ~a & b (for vector types an overload of their own).
constexpr uint64_t AndNot(uint64_t a, uint64_t b) { return ~a & b; }

// Each table's 34 codes as a product of sums. A sum of plain literals (x)
// and negated ones (~x) fails exactly when its plain literals are all 0 and
// its negated ones all 1, so the product is written as the sum without
// negated literals less the failures of the others: no negation is needed.
template <class T>
constexpr T DeletedBySubIteration1(const BasicNeighbours<T>& n) {
    const T ul = n.ul, dl = n.dl, u = n.u, d = n.d, ur = n.ur, dr = n.dr, l = n.l, r = n.r;
    const T fails = AndNot(d | r, dr) | AndNot(d | u, r) | AndNot(dl | r, d) | AndNot(l | r, dl) |  // x | y | ~z
                    AndNot(dl, dr & l) | AndNot(dr, d & r) | AndNot(u, l & ur) | AndNot(ul, l & u) |   // x | ~y | ~z
                    AndNot(ur, r & u) |                                                                //
                    (d & dl & dr & u) | (d & u & ul & ur) | (dl & dr & ul & ur) | (dl & l & r & ul);    // ~ four
    return AndNot(fails, l | r | u);
}

template <class T>
constexpr T DeletedBySubIteration2(const BasicNeighbours<T>& n) {
    const T ul = n.ul, dl = n.dl, u = n.u, d = n.d, ur = n.ur, dr = n.dr, l = n.l, r = n.r;
    const T fails = AndNot(d | u, l) | AndNot(l | r, ur) | AndNot(l | u, ul) | AndNot(l | ur, u) |     // x | y | ~z
                    AndNot(d, dl & r) | AndNot(dl, d & l) | AndNot(dr, d & r) | AndNot(ul, l & u) |    // x | ~y | ~z
                    AndNot(ur, r & ul) |                                                               //
                    (d & dr & u & ul) | (d & dr & ul & ur) | (d & u & ul & ur) | (dl & dr & u & ur) |  // ~ four
                    (dr & l & r & ur);
    return AndNot(fails, d | l | r);
}

// The neighbours of code c (bit values 1, 2, 4, ... for ul, dl, u, d, ur, dr, l, r) as all-or-nothing masks.
constexpr Neighbours NeighboursOfCode(unsigned c) {
    auto m = [c](unsigned bit) { return (c & bit) ? ~uint64_t{0} : uint64_t{0}; };
    return {m(1), m(2), m(4), m(8), m(16), m(32), m(64), m(128)};
}

}  // namespace quorvane
