// SPDX-License-Identifier: Apache-2.0
// One-to-many search: prepare a reference once, then score many probe
// records against it. Each score equals MatchRecords(reference, probe).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/work_area.h"

namespace quorvane {

// A reference prepared in a WorkArea of its own; the gallery records are
// decoded as probes one after another. Not for use from two threads at once;
// nothing else may use the area while the reference is needed.
class PreparedReference {
public:
    explicit PreparedReference(WorkArea& area) : area_(area) {}

    // Decodes and prepares reference (370 bytes or more). False when it cannot
    // be decoded or has no neighbour pair: every score is then 0.
    bool Prepare(const uint8_t* reference);

    // Score 0..2047 of one probe record against the prepared reference.
    int32_t Score(const uint8_t* probe);

    // Scores count records laid out stride bytes apart (stride >= 370) into
    // scores. False (and nothing scored) for a stride below 370.
    bool ScoreGallery(const uint8_t* gallery, size_t count, size_t stride, int32_t* scores);

private:
    WorkArea& area_;
    bool ready_ = false;
};

// Scores a gallery against reference on as many threads as areas are given,
// each thread on a contiguous slice of the gallery and one area of its own.
// Returns false (and scores nothing) for a stride below 370, no areas or null
// buffers; a thread that cannot be started leaves its slice to the caller's
// thread.
bool ScoreGalleryParallel(const uint8_t* reference, const uint8_t* gallery, size_t count, size_t stride,
                          int32_t* scores, WorkArea* areas, size_t areaCount);

}  // namespace quorvane
