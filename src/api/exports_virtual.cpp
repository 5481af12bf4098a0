// SPDX-License-Identifier: Apache-2.0
// The virtual module through the C interface (quorvane_ext.h).
#include "api/library_lock.h"
#include "api/virtual_device.h"
#include "quorvane/quorvane_ext.h"

extern "C" {

QUORVANE_API int32_t QUORVANE_CALL Quorvane_UseVirtualModule(int32_t seed) {
    const quorvane::LibraryLock lock;
    return quorvane::UseVirtualModule(seed);
}

}  // extern "C"
