/*
 * Quorvane SDK: the public C interface.
 *
 * Twelve functions drive a USB fingerprint module and compare fingerprint
 * templates. Every function returns a 32-bit integer: a StatusCode, except
 * Quorvane_GetQuality, which returns a quality value. Every buffer belongs to
 * the caller; the library never allocates memory for the caller to free.
 *
 * The functions may be called from any thread. They share the library's one
 * working memory, its link to the module and its settings, so they are
 * serialised: they run one at a time, and a call waits while another
 * thread's call is in progress (an enrollment holds the library for its whole
 * length, so calls from other threads wait until it returns). The message
 * handler runs on the thread that called Quorvane_FpEnroll, inside that call,
 * and may itself call the other functions; it must not wait for another
 * thread that calls them. Quorvane_GetQuality and Quorvane_GetSDKVersion use
 * no shared state and never wait.
 *
 * The header is plain C (C89 and later, and C++).
 */
#ifndef QUORVANE_QUORVANE_H
#define QUORVANE_QUORVANE_H

#include <stdint.h>

/* Calling convention: the Windows standard convention on 32-bit Windows. */
#if defined(_WIN32) && !defined(_WIN64)
#define QUORVANE_CALL __stdcall
#else
#define QUORVANE_CALL
#endif

/* Symbol visibility: only these twelve functions leave the shared library. */
#if defined(QUORVANE_BUILDING_LIBRARY) && !defined(_WIN32) && defined(__GNUC__)
#define QUORVANE_API __attribute__((visibility("default")))
#else
#define QUORVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of every export except Quorvane_GetQuality. The values never change. */
typedef int32_t StatusCode;
#define STATUS_OK            0 /* the operation succeeded */
#define STATUS_DEVICE_ERROR  1 /* no module, a failed exchange, or a module error */
#define STATUS_TIMEOUT       2 /* enrollment: the finger was not placed or lifted in time */
#define STATUS_ENROLL_FAILED 3 /* enrollment ended without a template */
#define STATUS_INVALID_PARAM 4 /* a null pointer or a number out of range */
#define STATUS_NOT_MATCHED   6 /* the templates do not match at the level */

/* Progress events passed to the message handler during Quorvane_FpEnroll. */
typedef int32_t EnrollEvent;
#define EVENT_PLACE_FINGER 0 /* payload null: put the finger on the sensor */
#define EVENT_LIFT_FINGER  1 /* payload null: lift the finger */
#define EVENT_ATTEMPT      2 /* payload: const int32_t*, the attempt number 1..4 */
#define EVENT_IMAGE        3 /* payload: const CapturedImageInfo*, the image just uploaded */

/* Payload of EVENT_IMAGE: the image exactly as the module sent it (grey, row by
   row, width x height bytes). It belongs to the library and is overwritten by
   the next attempt. */
typedef struct CapturedImageInfo {
    int32_t width;
    int32_t height;
    const uint8_t* image;
} CapturedImageInfo;

/* The caller's progress callback, called synchronously inside Quorvane_FpEnroll,
   on its thread; it may call the other functions (see the top of this file). */
typedef void(QUORVANE_CALL* MessageHandler)(int32_t event, const void* data);

/* Finds the module among the machine's drives and opens it.
   STATUS_OK when a module answered, STATUS_DEVICE_ERROR otherwise. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_OpenDevice(void);

/* Closes the link to the module. Always STATUS_OK. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_CloseDevice(void);

/* Asks the module whether a finger lies on the sensor: *present = 1 or 0. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_DetectFinger(int32_t* present);

/* Captures one image into image (width x height bytes; the buffer must hold the
   largest image the module sends, 30,400 bytes for its 152 x 200 sensor). */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_CaptureImage(uint8_t* image, int32_t* width, int32_t* height);

/* Sets the finger-wait timeout of enrollment, 1..60 seconds (default 5). */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_SetTimeout(int32_t seconds);

/* Reads the finger-wait timeout in seconds. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetTimeout(int32_t* seconds);

/* Installs the enrollment progress callback; null removes it. Always STATUS_OK. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_InstallMessageHandler(MessageHandler handler);

/* Enrolls one finger from three impressions into a 512-byte template.
   template_out is written only on STATUS_OK. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_FpEnroll(uint8_t* template_out);

/* Quality 0..100 of a template, from its minutia count; 0 for a bad header or null. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetQuality(const uint8_t* template_in);

/* Compares two templates at security level 1..5: STATUS_OK when they match,
   STATUS_NOT_MATCHED when not, STATUS_INVALID_PARAM for bad arguments. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_MatchTemplate(const uint8_t* first, const uint8_t* second, int32_t level);

/* Copies the module's information block to info (the caller's buffer must hold
   the block the module announces). */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetDeviceInfo(uint8_t* info);

/* Writes the 64-byte version field: the version string, then zero bytes. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetSDKVersion(char* buffer);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_QUORVANE_H */
