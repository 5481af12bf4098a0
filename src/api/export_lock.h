// The lock the exports that use the library's shared state hold while they
// run: one process-wide recursive mutex, so that an export may call another.
//   const ExportLock lock;   // first line of such an export
#pragma once

#include <mutex>

namespace quorvane {

std::recursive_mutex& ExportMutex();

class ExportLock {
public:
    ExportLock() : guard_(ExportMutex()) {}
    ExportLock(const ExportLock&) = delete;
    ExportLock& operator=(const ExportLock&) = delete;

private:
    std::lock_guard<std::recursive_mutex> guard_;
};

}  // namespace quorvane
