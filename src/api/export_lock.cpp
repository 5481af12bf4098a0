/*
 * Creates the shared recursive mutex on first use, which C++ makes thread-safe.
 */
#include "api/export_lock.h"

namespace quorvane {

std::recursive_mutex& ExportMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

}  // namespace quorvane
