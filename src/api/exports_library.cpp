// SPDX-License-Identifier: Apache-2.0
// The library's own questions (quorvane_ext.h): status texts and versions.
#include <cstring>

#include "api/version.h"
#include "quorvane/quorvane_ext.h"

using namespace quorvane;

// Answers from constants, without a handle, lock or other library state, so these calls may run on
// any thread at any time. The build stops here if the public header's version numbers differ from
// the library's own, which keeps what callers compile against equal to what Quorvane_GetVersion
// reports.
static_assert(kVersionMajor == QUORVANE_VERSION_MAJOR && kVersionMinor == QUORVANE_VERSION_MINOR &&
              kVersionPatch == QUORVANE_VERSION_PATCH);
static_assert(kVersionField == QUORVANE_VERSION_SIZE);

extern "C" {

// Returns string literals, which the caller must not free and which stay valid while the library
// is loaded.
QUORVANE_API const char* QUORVANE_CALL Quorvane_StatusText(int32_t status) {
    switch (status) {
        case STATUS_OK: return "success";
        case STATUS_DEVICE_ERROR: return "no module, or the exchange with the module failed";
        case STATUS_TIMEOUT: return "the finger was not placed or lifted in time";
        case STATUS_ENROLL_FAILED: return "enrollment or consolidation gave no template";
        case STATUS_INVALID_PARAM: return "invalid argument: a null pointer, a size or a value out of range";
        case STATUS_NOT_MATCHED: return "the templates do not match at the level";
        case QUORVANE_STATUS_NO_FEATURES: return "too few minutiae found in the image";
        case QUORVANE_STATUS_NO_MEMORY: return "not enough memory";
        case QUORVANE_STATUS_BUSY: return "the context is in use by another call";
#if !defined(_WIN32)
        // The gallery codes have texts only outside Windows; there they fall to the default text.
        case QUORVANE_STATUS_NOT_FOUND: return "no such gallery file, or no entry with that id";
        case QUORVANE_STATUS_EXISTS: return "an entry with that id exists already";
        case QUORVANE_STATUS_NOT_GALLERY: return "the file is not a gallery, was made by a newer SDK, or is damaged";
        case QUORVANE_STATUS_READ_ONLY: return "the gallery is read-only";
        case QUORVANE_STATUS_DISK_FULL: return "the disk is full; nothing was changed";
        case QUORVANE_STATUS_FILE_ERROR: return "the gallery file failed or is held by another process";
#endif
        default: return "unknown status";
    }
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetVersion(int32_t* major, int32_t* minor, int32_t* patch) {
    // All three pointers are checked before the first write, so a refused call changes none of
    // them.
    if (!major || !minor || !patch) return STATUS_INVALID_PARAM;
    *major = kVersionMajor;
    *minor = kVersionMinor;
    *patch = kVersionPatch;
    return STATUS_OK;
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetSDKVersionEx(char* buffer, int32_t capacity) {
    // Counts the terminating zero, since sizeof of the array includes it.
    constexpr int32_t kNeeded = static_cast<int32_t>(sizeof kVersionString);
    if (!buffer || capacity < kNeeded) return STATUS_INVALID_PARAM;
    // Clears at most kVersionField bytes: a larger buffer keeps its bytes beyond the field, a
    // smaller one is cleared only up to its capacity.
    const size_t field = static_cast<size_t>(capacity) < kVersionField ? static_cast<size_t>(capacity) : kVersionField;
    std::memset(buffer, 0, field);
    // The zero is not copied; the cleared field supplies it.
    std::memcpy(buffer, kVersionString, sizeof kVersionString - 1);
    return STATUS_OK;
}

}  // extern "C"
