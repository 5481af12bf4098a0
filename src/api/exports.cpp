// The twelve exported functions: argument checks, then the settings, the
// matcher or a module operation.
#include <cstring>

#include "api/settings.h"
#include "api/template_header.h"
#include "quorvane/quorvane.h"

namespace quorvane {

namespace {

constexpr char kVersion[] = "QuorvaneSDK_Win_x86_V2.0.0_Build180629";
constexpr size_t kVersionField = 64;
// Ties the text to its length at build time: a changed version string must have this assertion
// changed with it. It must also stay below kVersionField, so that a terminating zero remains.
static_assert(sizeof(kVersion) - 1 == 38, "the version string is 38 characters");

// Indexed directly by the count, from 0 to 60. Counts below 4 give 0, 4 gives 6, 20 gives 43, and
// from 45 on the value is 100.
constexpr uint8_t kQualityOfCount[61] = {
    0,  0,  0,  0,  6,  8,  11, 13, 15, 18, 20, 22, 24, 27, 29, 31,  33, 36, 38,  40,  43,
    45, 47, 49, 52, 54, 56, 59, 61, 63, 65, 68, 70, 73, 75, 77, 79,  82, 84, 86,  88,  91,
    93, 95, 98, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};

}  // namespace

// The range check keeps the index inside the table. Outside it the answer is 0, not the nearest
// entry: 60 gives 100, but 61 and -1 give 0.
int32_t QualityOfCount(int32_t count) {
    return count >= 0 && count <= 60 ? kQualityOfCount[count] : 0;
}

}  // namespace quorvane

using namespace quorvane;

extern "C" {

QUORVANE_API int32_t QUORVANE_CALL Quorvane_OpenDevice(void) { return STATUS_DEVICE_ERROR; }

QUORVANE_API int32_t QUORVANE_CALL Quorvane_CloseDevice(void) { return STATUS_OK; }

QUORVANE_API int32_t QUORVANE_CALL Quorvane_DetectFinger(int32_t* present) {
    if (!present) return STATUS_INVALID_PARAM;
    return STATUS_DEVICE_ERROR;
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_CaptureImage(uint8_t* image, int32_t* width, int32_t* height) {
    if (!image || !width || !height) return STATUS_INVALID_PARAM;
    return STATUS_DEVICE_ERROR;
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_SetTimeout(int32_t seconds) {
    // Both limits are themselves accepted. A refused value leaves the earlier timeout in force.
    if (seconds < kMinTimeoutSeconds || seconds > kMaxTimeoutSeconds) return STATUS_INVALID_PARAM;
    Settings().fingerWaitSeconds = seconds;
    return STATUS_OK;
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetTimeout(int32_t* seconds) {
    if (!seconds) return STATUS_INVALID_PARAM;
    *seconds = Settings().fingerWaitSeconds;
    return STATUS_OK;
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_InstallMessageHandler(MessageHandler handler) {
    // Null is stored like any other value; the enrollment driver's Notify then calls nothing.
    Settings().handler = handler;
    return STATUS_OK;
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_FpEnroll(uint8_t* template_out) {
    if (!template_out) return STATUS_INVALID_PARAM;
    return STATUS_DEVICE_ERROR;
}

// Returns the quality itself, not a status, so 0 stands both for a null or refused template and
// for a low count. The count is read from byte 3 once the header is accepted.
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetQuality(const uint8_t* template_in) {
    if (!template_in || !HeaderAccepted(template_in)) return 0;
    return QualityOfCount(template_in[3]);
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_MatchTemplate(const uint8_t* first, const uint8_t* second,
                                                         int32_t level) {
    if (!first || !second) return STATUS_INVALID_PARAM;
    // One unsigned comparison checks both ends of the range: a level one below kMinLevel wraps to
    // 4294967295 and is refused, just like one above kMaxLevel.
    if (static_cast<uint32_t>(level) - uint32_t{kMinLevel} > uint32_t{kMaxLevel - kMinLevel})
        return STATUS_INVALID_PARAM;
    if (!HeaderAccepted(first) || !HeaderAccepted(second)) return STATUS_INVALID_PARAM;
    return STATUS_NOT_MATCHED;
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetDeviceInfo(uint8_t* info) {
    if (!info) return STATUS_INVALID_PARAM;
    return STATUS_DEVICE_ERROR;
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetSDKVersion(char* buffer) {
    if (!buffer) return STATUS_INVALID_PARAM;
    // Clears the whole 64-byte field, so the caller must supply that much. The 38 characters are
    // then copied without their terminator, and the zeros from byte 38 on end the string.
    std::memset(buffer, 0, kVersionField);
    std::memcpy(buffer, kVersion, sizeof(kVersion) - 1);
    return STATUS_OK;
}

}  // extern "C"
