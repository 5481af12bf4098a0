// SPDX-License-Identifier: Apache-2.0
// How many threads Quorvane_ScoreGallery computes on. Starting and joining a
// thread costs about 40 us here, the time of four comparisons; with one per
// core for any gallery, a search of a few dozen entries took several times
// as long as on one thread. So threads = 0 gives each thread at least
// kMinEntriesPerThread entries (one thread below that), up to one per core;
// an explicit number is the most that run. Either way no thread is started
// that would find no chunk of kGalleryMinChunk entries left to take.
#pragma once

#include <cstdint>

namespace quorvane {

inline constexpr int32_t kMaxGalleryThreads = 256;
inline constexpr int32_t kGalleryMinChunk = 32;      // entries; a chunk costs one atomic step
inline constexpr int32_t kMinEntriesPerThread = 64;  // threads = 0 (bench_ext_api: ScoreGallerySmall)

// requested: the caller's threads (0: the library's choice); count: entries,
// 1 or more; cores: std::thread::hardware_concurrency() (0: unknown).
constexpr int32_t ScoreGalleryThreads(int32_t requested, int32_t count, unsigned cores) {
    int32_t n = requested;
    if (n == 0) {
        const int32_t available = cores == 0                                            ? 1
                                  : cores > static_cast<unsigned>(kMaxGalleryThreads) ? kMaxGalleryThreads
                                                                                      : static_cast<int32_t>(cores);
        const int32_t worth = count / kMinEntriesPerThread;
        n = worth < 1 ? 1 : worth < available ? worth : available;
    }
    if (n > kMaxGalleryThreads) n = kMaxGalleryThreads;
    const int32_t chunks = count / kGalleryMinChunk + (count % kGalleryMinChunk != 0 ? 1 : 0);
    return n < chunks ? n : chunks;
}

}  // namespace quorvane
