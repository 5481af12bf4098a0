// SPDX-License-Identifier: Apache-2.0
// One probe against a gallery on several threads (quorvane_ext.h). The probe
// is prepared once; each thread has working memory of its own, made for this
// call and freed before it returns, and takes contiguous chunks of the
// gallery one after another until none is left, so that a thread slowed down
// by other work on the machine holds up no other.
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <thread>

#include "api/feature_calls.h"
#include "api/score_gallery_threads.h"
#include "core/template_header.h"
#include "match/prepared_probe.h"
#include "core/feature_record.h"
#include "quorvane/quorvane_ext.h"

using namespace quorvane;

namespace {

constexpr int32_t kBadEntry = -1;
constexpr size_t kChunksPerThread = 16;  // enough for the load to even out

struct Worker {
    WorkArea work;
    PreparedProbe probe;
};

struct Job {
    const uint8_t* gallery;
    size_t count, stride, chunk;
    int32_t* scores;
    std::atomic<size_t> next{0};
};

void ScoreChunks(Worker& worker, Job& job) {
    for (;;) {
        const size_t begin = job.next.fetch_add(job.chunk, std::memory_order_relaxed);
        if (begin >= job.count) return;
        const size_t end = job.count - begin < job.chunk ? job.count : begin + job.chunk;
        for (size_t i = begin; i < end; ++i) {
            const uint8_t* entry = job.gallery + i * job.stride;
            job.scores[i] = HeaderAccepted(entry) ? worker.probe.Score(MatcherTablesOf(worker.work), entry) : kBadEntry;
        }
    }
}

}  // namespace

extern "C" {

QUORVANE_API int32_t QUORVANE_CALL Quorvane_ScoreGallery(const uint8_t* probe, int32_t probe_size,
                                                        const uint8_t* gallery, int32_t count, int32_t stride,
                                                        int32_t threads, int32_t* scores) {
    if (!RecordArgumentAccepted(probe, probe_size) || count < 0 || threads < 0 ||
        stride < static_cast<int32_t>(kRecordSize) || (count > 0 && (!gallery || !scores)))
        return STATUS_INVALID_PARAM;
    if (count == 0) return STATUS_OK;

    // As many workers as memory allows, at least the first.
    const int32_t wanted = ScoreGalleryThreads(threads, count, std::thread::hardware_concurrency());
    std::unique_ptr<Worker> workers[kMaxGalleryThreads];
    int32_t made = 0;
    while (made < wanted) {
        workers[made].reset(new (std::nothrow) Worker);
        if (!workers[made]) break;
        ++made;
    }
    if (made == 0) return QUORVANE_STATUS_NO_MEMORY;
    workers[0]->probe.Prepare(MatcherTablesOf(workers[0]->work).scratch, probe);
    for (int32_t w = 1; w < made; ++w) workers[w]->probe = workers[0]->probe;

    Job job;
    job.gallery = gallery;
    job.count = static_cast<size_t>(count);
    job.stride = static_cast<size_t>(stride);
    job.scores = scores;
    job.chunk = job.count / (static_cast<size_t>(made) * kChunksPerThread);
    if (job.chunk < static_cast<size_t>(kGalleryMinChunk)) job.chunk = static_cast<size_t>(kGalleryMinChunk);
    // The calling thread is worker 0; a thread that cannot be started leaves
    // its share to the others.
    std::thread running[kMaxGalleryThreads];
    for (int32_t w = 1; w < made; ++w) {
        Worker& worker = *workers[w];
        try {
            running[w] = std::thread([&worker, &job] { ScoreChunks(worker, job); });
        } catch (...) {
        }
    }
    ScoreChunks(*workers[0], job);
    for (int32_t w = 1; w < made; ++w)
        if (running[w].joinable()) running[w].join();
    return STATUS_OK;
}

}  // extern "C"
