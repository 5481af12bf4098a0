// SPDX-License-Identifier: Apache-2.0
#include "match/match_many.h"

#include <functional>
#include <system_error>
#include <thread>

#include "match/matcher.h"

namespace quorvane {

// Scores many probes against one reference that is decoded and prepared once per work area.
// Prepare leaves the reference's tables in the area, and Score then passes MatchRecords a null
// reference, so that they are reused while the probe alone is replaced. The parallel search cuts
// the gallery into slices; each prepares the reference again in its own area and writes its own
// stretch of scores, so the slices need no locking.
bool PreparedReference::Prepare(const uint8_t* reference) {
    MatcherTables& t = MatcherTablesOf(area_);
    ClearMatcher(t);
    // Set before the early returns, so that a failed Prepare also gives up the reference held
    // before.
    ready_ = false;
    if (!reference) return false;
    if (!Succeeded(DecodeRecord(reference, t.reference, nullptr))) return false;
    ready_ = PrepareReference(t);
    return ready_;
}

int32_t PreparedReference::Score(const uint8_t* probe) {
    // Against a reference without pairs every probe scores 0.
    if (!ready_) return 0;
    int32_t score = 0;
    MatchRecords(area_, nullptr, probe, &score);
    return score;
}

bool PreparedReference::ScoreGallery(const uint8_t* gallery, size_t count, size_t stride, int32_t* scores) {
    if (stride < kRecordSize || (count > 0 && (!gallery || !scores))) return false;
    for (size_t i = 0; i < count; ++i) scores[i] = Score(gallery + i * stride);
    return true;
}

namespace {

constexpr size_t kMaxThreads = 256;

void ScoreSlice(const uint8_t* reference, const uint8_t* gallery, size_t count, size_t stride, int32_t* scores,
                WorkArea& area) {
    PreparedReference prepared(area);
    // The result can be ignored: after a failure Score returns 0 for each record of the slice.
    prepared.Prepare(reference);
    prepared.ScoreGallery(gallery, count, stride, scores);
}

}  // namespace

bool ScoreGalleryParallel(const uint8_t* reference, const uint8_t* gallery, size_t count, size_t stride,
                          int32_t* scores, WorkArea* areas, size_t areaCount) {
    if (stride < kRecordSize || !areas || areaCount == 0 || (count > 0 && (!gallery || !scores))) return false;
    size_t slices = areaCount < kMaxThreads ? areaCount : kMaxThreads;
    // At least one slice remains for an empty gallery, which keeps the division below from
    // dividing by zero.
    if (slices > count) slices = count > 0 ? count : 1;
    // The first rest slices take one record more: 10 records in 4 slices go 3, 3, 2, 2.
    const size_t per = count / slices, rest = count % slices;
    std::thread threads[kMaxThreads];
    size_t begin = 0;
    // Slice 0 runs on the calling thread, after the others have started.
    const size_t firstCount = per + (rest > 0 ? 1 : 0);
    begin = firstCount;
    for (size_t s = 1; s < slices; ++s) {
        const size_t n = per + (s < rest ? 1 : 0);
        const uint8_t* slice = gallery + begin * stride;
        int32_t* out = scores + begin;
        WorkArea* area = &areas[s];
        try {
            threads[s] = std::thread(ScoreSlice, reference, slice, n, stride, out, std::ref(*area));
        } catch (const std::system_error&) {
            ScoreSlice(reference, slice, n, stride, out, *area);
        }
        begin += n;
    }
    ScoreSlice(reference, gallery, firstCount, stride, scores, areas[0]);
    // A slice that ran on the calling thread left its std::thread empty, and joining that would
    // throw.
    for (size_t s = 1; s < slices; ++s)
        if (threads[s].joinable()) threads[s].join();
    return true;
}

}  // namespace quorvane
