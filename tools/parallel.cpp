// SPDX-License-Identifier: Apache-2.0
#include "parallel.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tool {

int DefaultJobs() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

void ParallelFor(size_t count, int jobs, const char* label,
                 const std::function<void(size_t, quorvane::WorkArea&)>& task) {
    if (count == 0) return;
    const size_t threads = std::max<size_t>(1, std::min(count, static_cast<size_t>(jobs > 0 ? jobs : 1)));
    std::atomic<size_t> next{0}, done{0};
    // The first exception of a task stops the handing out and is thrown again
    // on the calling thread once every thread has ended.
    std::mutex failureLock;
    std::exception_ptr failure;
    auto worker = [&]() {
        try {
            auto area = std::make_unique<quorvane::WorkArea>();
            for (size_t i = next++; i < count; i = next++) {
                task(i, *area);
                ++done;
            }
        } catch (...) {
            std::lock_guard<std::mutex> guard(failureLock);
            if (!failure) failure = std::current_exception();
            next = count;
            done = count;
        }
    };
    const bool progress = isatty(STDERR_FILENO) != 0;
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    if (progress) {
        // The calling thread shows progress and works only once the others are busy.
        std::thread last(worker);
        while (done.load() < count) {
            std::fprintf(stderr, "\r%s %zu/%zu", label, done.load(), count);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        last.join();
        std::fprintf(stderr, "\r%s %zu/%zu\n", label, count, count);
    } else {
        worker();
    }
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tool
