// SPDX-License-Identifier: Apache-2.0
// ValidateMinutiae: step 13, the last of extraction. Re-examines the
// candidates with stricter tests, drops those in dense clusters or close
// pairs, and writes at most 60 into the MinutiaList with their attributes.
#include <cstring>

#include "minutiae/minutiae_steps.h"
#include "minutiae/ridge_code.h"
#include "minutiae/trace.h"

namespace quorvane {

namespace {

// Accepted columns run from 8 to w - 9 and rows from 8 to h - 9, so in an image 100 pixels wide x
// = 91 passes and x = 92 does not.
constexpr int32_t kMargin = 8;

int32_t SquaredDistance(const MinutiaCandidate& a, const MinutiaCandidate& b) {
    const int32_t dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

bool Removed(const MinutiaCandidate& m) { return m.direction == kNoDirection; }

// At least four fifths of the blocks under the 15 x 15 pixels round (x, y)
// must be foreground.
bool MostlyForeground(const uint8_t* orientation, const BlockGrid& g, int32_t x, int32_t y) {
    // Pixel p belongs to block (p - 1) / 4, as in MinutiaAttributes, so x - 7 and x + 7 give these
    // bounds before clipping to the grid. For x = 20 the columns are 3 to 6.
    const int32_t j0 = (x - 8) / 4 > 0 ? (x - 8) / 4 : 0, j1 = (x + 6) / 4 < g.bw - 1 ? (x + 6) / 4 : g.bw - 1;
    const int32_t i0 = (y - 8) / 4 > 0 ? (y - 8) / 4 : 0, i1 = (y + 6) / 4 < g.bh - 1 ? (y + 6) / 4 : g.bh - 1;
    int32_t blocks = 0, foreground = 0;
    for (int32_t i = i0; i <= i1; ++i)
        for (int32_t j = j0; j <= j1; ++j) {
            ++blocks;
            if (orientation[i * g.bw + j] < 120) ++foreground;
        }
    // Cross-multiplying keeps the four-fifths test exact in integers: of 16 blocks, 13 pass (65 >=
    // 64) and 12 fail (60 < 64).
    return 5 * foreground >= 4 * blocks;
}

// The candidate's direction from longer traces, or kNoDirection to remove it.
uint8_t Reexamine(ImagePlane skeleton, ConstOrientationMap orientation, TraceScratch& traces,
                  const MinutiaCandidate& m) {
    const int32_t x = m.x, y = m.y;
    if (x < kMargin || x > skeleton.w - 1 - kMargin || y < kMargin || y > skeleton.h - 1 - kMargin) return kNoDirection;
    if (!MostlyForeground(orientation.blocks, orientation.grid, x, y)) return kNoDirection;
    // The traces take row before column, hence y before x. An ending whose ridge can't be followed
    // for 11 steps is dropped.
    if (m.type == kRidgeEnding) return TraceRidge(skeleton, traces.ridge, y, x, 11, 20);
    if (m.type == kBifurcation) return ForkDirection(skeleton, traces.branches, y, x);
    return kNoDirection;
}

}  // namespace

// Packs in place and keeps the order, which matters because CopyMinutiae takes the first 60. kept
// never passes i, so no unread entry is overwritten.
void CompactCandidates(CandidateList& list) {
    int32_t kept = 0;
    for (int32_t i = 0; i < list.count; ++i)
        if (!Removed(list.candidates[i])) list.candidates[kept++] = list.candidates[i];
    list.count = kept;
}

void RemoveDenseCandidates(CandidateList& list) {
    // Every other candidate counts, also one removed earlier in this pass.
    for (int32_t k = 0; k < list.count; ++k) {
        int32_t close = 0;
        // Counting stops at the fifth close neighbour, which already decides removal. Six
        // candidates all within 20 pixels of each other therefore all go.
        for (int32_t j = 0; j < list.count && close <= 4; ++j)
            if (j != k && SquaredDistance(list.candidates[k], list.candidates[j]) < 400) ++close;
        if (close > 4) list.candidates[k].direction = kNoDirection;
    }
}

void RemoveClosePairs(CandidateList& list) {
    for (int32_t t = 0; t < list.count; ++t) {
        MinutiaCandidate& a = list.candidates[t];
        if (Removed(a)) continue;
        for (int32_t u = 0; u < list.count; ++u) {
            MinutiaCandidate& b = list.candidates[u];
            const int32_t v = SquaredDistance(a, b);
            // Skipping removed partners also keeps 255 out of DirectionsOpposite, where 255
            // against 135 would pass as opposite.
            if (v >= 36 || u == t || Removed(b)) continue;  // no test below passes at 36 or more
            const bool opposite = DirectionsOpposite(a.direction, b.direction);
            const bool forks = a.type == kBifurcation && b.type == kBifurcation;
            // Two forks offset by (2, 2) give v = 8 and go whatever their directions; at (5, 0), v
            // = 25, they go only if opposite. Other pairs need opposite directions and v below 20.
            if ((v < 36 && forks && (v <= 8 || opposite)) || (v < 20 && opposite)) {
                a.direction = kNoDirection;
                b.direction = kNoDirection;
                // Both are gone, so a third candidate nearby can survive if it has no other
                // partner left.
                break;
            }
        }
    }
}

void CopyMinutiae(const CandidateList& list, MinutiaList& minutiae) {
    std::memset(&minutiae, 0, sizeof minutiae);
    for (int32_t i = 0; i < list.count && minutiae.count < kMaxMinutiae; ++i) {
        const MinutiaCandidate& c = list.candidates[i];
        if (Removed(c)) continue;
        Minutia& m = minutiae.minutiae[minutiae.count++];
        m.x = c.x;
        m.y = c.y;
        m.type = c.type;
        m.direction = c.direction;
    }
}

int32_t ValidateMinutiae(ImagePlane skeleton, ConstOrientationMap orientation, ConstRidgePeriodMap period,
                         CandidateList& list, TraceScratch& traces, MinutiaList& minutiae) {
    if (!IsBlockGridOf(orientation.grid, skeleton.w, skeleton.h) || !IsBlockGridOf(period.grid, skeleton.w, skeleton.h))
        return 0;
    // A count outside the array is treated as an empty list, since the loops below index by it.
    if (list.count < 0 || list.count > kMaxCandidates) list.count = 0;

    for (int32_t i = 0; i < list.count; ++i) {
        MinutiaCandidate& m = list.candidates[i];
        if (!Removed(m)) m.direction = Reexamine(skeleton, orientation, traces, m);
    }
    // Must precede the density pass, which would otherwise count candidates that failed
    // re-examination as neighbours.
    CompactCandidates(list);
    RemoveDenseCandidates(list);
    RemoveClosePairs(list);
    CopyMinutiae(list, minutiae);
    for (int32_t i = 0; i < minutiae.count; ++i) {
        Minutia& m = minutiae.minutiae[i];
        m.attributes = MinutiaAttributes(orientation, period, m.x, m.y);
    }
    return minutiae.count;
}

}  // namespace quorvane
