// SPDX-License-Identifier: Apache-2.0
// The lists the minutiae steps work on, and where they lie in the WorkArea.
//
// Behind the image and the two block planes (ExtractionLayout::scratch) come
// the CandidateList, 1204 bytes further on the final MinutiaList, and behind
// that the point lists of the traces. The place of the CandidateList is
// rounded up to a multiple of 4 so that its 32-bit count is aligned for every
// image size; at sizes whose w * h is a multiple of 4 (the working size
// among them) it is the scratch offset itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/feature_record.h"
#include "image/extraction_layout.h"
#include "image/extraction_planes.h"

namespace quorvane {

inline constexpr int32_t kMaxCandidates = 200;

struct MinutiaCandidate {
    int16_t x;          // column
    int16_t y;          // row
    uint8_t type;       // kRidgeEnding or kBifurcation
    uint8_t direction;  // Direction, or kNoDirection once removed
};
static_assert(sizeof(MinutiaCandidate) == 6);

struct CandidateList {
    int32_t count;
    MinutiaCandidate candidates[kMaxCandidates];
};
static_assert(sizeof(CandidateList) == 1204);

// Longest trace any step asks for, and the length of a spur sweep. Traces
// asked for more steps are cut to kMaxTraceSteps, which bounds the lists below.
inline constexpr int32_t kMaxTraceSteps = 20;
inline constexpr int32_t kSpurSweepSteps = 4;

// Pixels marked by a fork trace: per branch at most kMaxTraceSteps of its own
// and the two sweeps of a failed spur test, which ends the branch.
inline constexpr int32_t kTracePointCapacity = 3 * (kMaxTraceSteps + 2 * kSpurSweepSteps);

// Rows and columns of the pixels a trace has marked, in marking order, with
// where each of the three branches of a fork trace begins and ends.
struct TracePoints {
    int32_t count;
    int32_t branchBegin[3];
    int32_t branchEnd[3];
    int16_t row[kTracePointCapacity];
    int16_t column[kTracePointCapacity];
};

// Scratch of the traces: one list for ridge traces, one for fork traces.
struct TraceScratch {
    TracePoints ridge;
    TracePoints branches;
};

struct MinutiaeLayout {
    size_t candidates = 0;  // CandidateList
    size_t minutiae = 0;    // MinutiaList, 1204 bytes after the candidates
    size_t traces = 0;      // TraceScratch
    size_t end = 0;         // first byte after the minutiae steps' data

    static constexpr MinutiaeLayout For(const BlockGrid& g) {
        MinutiaeLayout l;
        l.minutiae = ExtractionLayout::For(g).minutiae;
        l.candidates = l.minutiae - sizeof(CandidateList);
        l.traces = l.minutiae + (sizeof(MinutiaList) + 3) / 4 * 4;
        l.end = l.traces + sizeof(TraceScratch);
        return l;
    }
};

// The lists of the working size lie inside the area, each aligned for its type.
inline constexpr MinutiaeLayout kWorkingMinutiaeLayout = MinutiaeLayout::For(MakeBlockGrid(kWorkingWidth, kWorkingHeight));
static_assert(kWorkingMinutiaeLayout.end <= kWorkAreaSize);
static_assert(kWorkingMinutiaeLayout.candidates % alignof(CandidateList) == 0);
static_assert(kWorkingMinutiaeLayout.minutiae % alignof(MinutiaList) == 0);
static_assert(kWorkingMinutiaeLayout.traces % alignof(TraceScratch) == 0);

// True when the image, the two planes and the minutiae steps' data fit in the
// WorkArea and the grid has blocks.
constexpr bool MinutiaeStepsFit(int32_t w, int32_t h) {
    const BlockGrid g = MakeBlockGrid(w, h);
    if (g.bw < 1 || g.bh < 1) return false;
    const size_t pad = MinutiaeLayout::For(g).end - ExtractionLayout::For(g).scratch;
    return ScratchFits(g, pad);
}

// The lists of the minutiae steps behind the planes, as the steps take them.
struct MinutiaeLists {
    CandidateList& candidates;  // written by DetectMinutiae, thinned by BridgeGaps and ValidateMinutiae
    MinutiaList& minutiae;      // the final list, written by ValidateMinutiae
    TraceScratch& traces;       // the point lists of the traces
};

// The lists for planes (whose size MinutiaeStepsFit accepts).
inline MinutiaeLists MinutiaeListsOf(const ExtractionPlanes& planes) {
    const MinutiaeLayout l = MinutiaeLayout::For(planes.grid);
    WorkArea& area = *planes.scratch.area;
    return {*area.At<CandidateList>(l.candidates), *area.At<MinutiaList>(l.minutiae), *area.At<TraceScratch>(l.traces)};
}

}  // namespace quorvane
