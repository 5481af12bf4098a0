// SPDX-License-Identifier: Apache-2.0
// Exports that need no device: timeout, message handler, quality, version.
// Quality and version read no library state and need no lock.
#include <cstring>

#include "api/library_lock.h"
#include "api/settings.h"
#include "core/template_header.h"
#include "api/version.h"
#include "quorvane/quorvane.h"

using namespace quorvane;

extern "C" {

// Reads and writes the library-wide settings under the library lock, and answers quality and
// version questions from the caller's bytes or from constants. A timeout outside the allowed range
// is refused and the one in force stays.
QUORVANE_API int32_t QUORVANE_CALL Quorvane_SetTimeout(int32_t seconds) {
    if (seconds < kMinTimeoutSeconds || seconds > kMaxTimeoutSeconds) return STATUS_INVALID_PARAM;
    const LibraryLock lock;
    Settings().fingerWaitSeconds = seconds;
    return STATUS_OK;
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetTimeout(int32_t* seconds) {
    if (!seconds) return STATUS_INVALID_PARAM;
    const LibraryLock lock;
    *seconds = Settings().fingerWaitSeconds;
    return STATUS_OK;
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_InstallMessageHandler(MessageHandler handler) {
    const LibraryLock lock;
    // Replaces the previous handler for the whole library; the pointer is stored as given, null
    // included.
    Settings().handler = handler;
    return STATUS_OK;
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetQuality(const uint8_t* template_in) {
    // The return value is the quality itself, so a refused template gives 0 and not a status code.
    if (!template_in || !HeaderAccepted(template_in)) return 0;
    return QualityOfCount(template_in[3]);
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetSDKVersion(char* buffer) {
    if (!buffer) return STATUS_INVALID_PARAM;
    // There is no capacity argument: the buffer must have room for kVersionField bytes, all of
    // which are written.
    std::memset(buffer, 0, kVersionField);
    std::memcpy(buffer, kVersionString, sizeof(kVersionString) - 1);
    return STATUS_OK;
}

}  // extern "C"
