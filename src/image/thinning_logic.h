// The two thinning deletion tables as boolean formulas over the neighbours,
// so that 64 pixels of a binary image are decided at once (one bit a pixel,
// set when white). A compile-time check holds them equal to ThinningTables.
#pragma once

#include <cstdint>

namespace quorvane {

// Neighbour masks: ul = (x-1, y-1), dl = (x-1, y+1), u = (x, y-1),
// d = (x, y+1), ur = (x+1, y-1), dr = (x+1, y+1), l = (x-1, y), r = (x+1, y).
// T is a word of pixel bits (uint64_t, or a vector type with |, & and ~).
template <class T>
struct BasicNeighbours {
    T ul, dl, u, d, ur, dr, l, r;
};
using Neighbours = BasicNeighbours<uint64_t>;

// Product-of-sums forms of the 34 codes each table deletes.
template <class T>
constexpr T DeletedBySubIteration1(const BasicNeighbours<T>& n) {
    const T ul = n.ul, dl = n.dl, u = n.u, d = n.d, ur = n.ur, dr = n.dr, l = n.l, r = n.r;
    return (l | r | u) & (d | r | ~dr) & (d | u | ~r) & (dl | r | ~d) & (l | r | ~dl) & (dl | ~dr | ~l) &
           (dr | ~d | ~r) & (u | ~l | ~ur) & (ul | ~l | ~u) & (ur | ~r | ~u) & (~d | ~dl | ~dr | ~u) &
           (~d | ~u | ~ul | ~ur) & (~dl | ~dr | ~ul | ~ur) & (~dl | ~l | ~r | ~ul);
}

template <class T>
constexpr T DeletedBySubIteration2(const BasicNeighbours<T>& n) {
    const T ul = n.ul, dl = n.dl, u = n.u, d = n.d, ur = n.ur, dr = n.dr, l = n.l, r = n.r;
    return (d | l | r) & (d | u | ~l) & (l | r | ~ur) & (l | u | ~ul) & (l | ur | ~u) & (d | ~dl | ~r) &
           (dl | ~d | ~l) & (dr | ~d | ~r) & (ul | ~l | ~u) & (ur | ~r | ~ul) & (~d | ~dr | ~u | ~ul) &
           (~d | ~dr | ~ul | ~ur) & (~d | ~u | ~ul | ~ur) & (~dl | ~dr | ~u | ~ur) & (~dr | ~l | ~r | ~ur);
}

// The neighbours of code c (bit values 1, 2, 4, ... for ul, dl, u, d, ur, dr, l, r) as all-or-nothing masks.
constexpr Neighbours NeighboursOfCode(unsigned c) {
    auto m = [c](unsigned bit) { return (c & bit) ? ~uint64_t{0} : uint64_t{0}; };
    return {m(1), m(2), m(4), m(8), m(16), m(32), m(64), m(128)};
}

}  // namespace quorvane
