// One probe against a gallery on several threads (quorvane_ext.h). The probe
// is prepared once; each thread scores a contiguous slice of the gallery in
// working memory of its own, made for this call and freed before it returns.
#include <cstddef>
#include <memory>
#include <new>
#include <thread>

#include "api/feature_calls.h"
#include "api/template_header.h"
#include "match/prepared_probe.h"
#include "minutiae/record.h"
#include "quorvane/quorvane_ext.h"

using namespace quorvane;

namespace {

constexpr int32_t kMaxGalleryThreads = 256;
constexpr int32_t kBadEntry = -1;

struct Worker {
    WorkArea work;
    PreparedProbe probe;
};

void ScoreSlice(const Worker& worker, WorkArea& work, const uint8_t* gallery, size_t begin, size_t end, size_t stride,
                int32_t* scores) {
    for (size_t i = begin; i < end; ++i) {
        const uint8_t* entry = gallery + i * stride;
        scores[i] = HeaderAccepted(entry) ? worker.probe.Score(work, entry) : kBadEntry;
    }
}

int32_t ThreadsFor(int32_t requested, int32_t count) {
    int32_t n = requested;
    if (n == 0) {
        const unsigned cores = std::thread::hardware_concurrency();
        n = cores == 0 ? 1 : cores > static_cast<unsigned>(kMaxGalleryThreads) ? kMaxGalleryThreads
                                                                               : static_cast<int32_t>(cores);
    }
    if (n > kMaxGalleryThreads) n = kMaxGalleryThreads;
    return n < count ? n : count;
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
    const int32_t wanted = ThreadsFor(threads, count);
    std::unique_ptr<Worker> workers[kMaxGalleryThreads];
    int32_t made = 0;
    while (made < wanted) {
        workers[made].reset(new (std::nothrow) Worker);
        if (!workers[made]) break;
        ++made;
    }
    if (made == 0) return QUORVANE_STATUS_NO_MEMORY;
    workers[0]->probe.Prepare(workers[0]->work, probe);
    for (int32_t w = 1; w < made; ++w) workers[w]->probe = workers[0]->probe;

    const size_t n = static_cast<size_t>(count), step = static_cast<size_t>(stride);
    const size_t slices = static_cast<size_t>(made), per = n / slices, rest = n % slices;
    std::thread running[kMaxGalleryThreads];
    // Slice 0 runs on the calling thread after the others have started; a
    // thread that cannot be started leaves its slice to the calling thread.
    size_t begin = per + (rest > 0 ? 1 : 0);
    for (size_t s = 1; s < slices; ++s) {
        const size_t end = begin + per + (s < rest ? 1 : 0);
        Worker& worker = *workers[s];
        try {
            running[s] = std::thread([&worker, gallery, begin, end, step, scores] {
                ScoreSlice(worker, worker.work, gallery, begin, end, step, scores);
            });
        } catch (...) {
            ScoreSlice(worker, worker.work, gallery, begin, end, step, scores);
        }
        begin = end;
    }
    ScoreSlice(*workers[0], workers[0]->work, gallery, 0, per + (rest > 0 ? 1 : 0), step, scores);
    for (size_t s = 1; s < slices; ++s)
        if (running[s].joinable()) running[s].join();
    return STATUS_OK;
}

}  // extern "C"
