// SPDX-License-Identifier: Apache-2.0
// The posix platform's clock (CLOCK_MONOTONIC), sleep and notices (on
// stderr), and the one instance of it (posix_platform.h).
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "platform/posix_platform.h"

namespace quorvane {

namespace posix {

int64_t PosixPlatform::Counter() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

int64_t PosixPlatform::CounterFrequency() { return 1000000000; }

void PosixPlatform::SleepMs(uint32_t milliseconds) {
    timespec t{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

void PosixPlatform::ShowWarning(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

void PosixPlatform::SendNotification(OsHandle, uint32_t, uintptr_t, intptr_t) {}

int64_t PosixPlatform::NowMs() { return Counter() / 1000000; }

}  // namespace posix

Platform& OsPlatform() {
    // Built in static storage on first use and never destroyed, so objects
    // destroyed at exit (the serial port) can still reach it.
    alignas(posix::PosixPlatform) static unsigned char storage[sizeof(posix::PosixPlatform)];
    static posix::PosixPlatform* platform = new (storage) posix::PosixPlatform();
    return *platform;
}

}  // namespace quorvane
