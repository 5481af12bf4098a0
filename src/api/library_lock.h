// SPDX-License-Identifier: Apache-2.0
// The one process-wide lock of the library's exported functions.
//
// Every export that touches the library's shared state (the shared work area,
// the enrollment buffers, the packet buffer, the link to the module, the
// settings) holds a LibraryLock for the whole of its work, so the exports may
// be called from any thread and run one at a time. The lock is recursive: the
// message handler is called with it held during Quorvane_FpEnroll and may call
// the exports itself on that thread. Exports added later take the same lock
// the same way:
//
//     const LibraryLock lock;
#pragma once

#include <mutex>

namespace quorvane {

// The mutex behind LibraryLock: part of the library's state (library_state.h),
// built on the first call of an export (no code runs for it when the library
// is loaded) and never destroyed (none runs when it is unloaded), so no loader
// lock and no exit order is involved.
std::recursive_mutex& LibraryMutex();

// Holds the library lock from construction to destruction.
class LibraryLock {
public:
    LibraryLock() : lock_(LibraryMutex()) {}
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

private:
    std::lock_guard<std::recursive_mutex> lock_;
};

}  // namespace quorvane
