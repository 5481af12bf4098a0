/* SPDX-License-Identifier: Apache-2.0 */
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
 * The header is plain C (C89 and later, and C++). quorvane_ext.h adds
 * functions beside these twelve (records, scores, one-to-many search,
 * contexts for threads, the virtual module).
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

/* Symbol visibility: only these twelve functions and those of quorvane_ext.h
   leave the shared library. */
#if defined(QUORVANE_BUILDING_LIBRARY) && !defined(_WIN32) && defined(__GNUC__)
#define QUORVANE_API __attribute__((visibility("default")))
#else
#define QUORVANE_API
#endif

/* The version of the SDK this header belongs to (Quorvane_GetVersion in
   quorvane_ext.h tells that of the library loaded). */
#define QUORVANE_VERSION_MAJOR 2
#define QUORVANE_VERSION_MINOR 0
#define QUORVANE_VERSION_PATCH 0

/* Sizes in bytes of what crosses the interface. */
#define QUORVANE_RECORD_SIZE    370   /* a feature record */
#define QUORVANE_TEMPLATE_SIZE  512   /* a finger template: a record, local structures, a checksum */
#define QUORVANE_IMAGE_CAPACITY 30400 /* the module's largest image, 152 x 200 */
#define QUORVANE_VERSION_SIZE   64    /* the field Quorvane_GetSDKVersion writes */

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

/* The same values under the library's prefix (<windows.h> has a STATUS_TIMEOUT
   of its own). */
#define QUORVANE_STATUS_OK            STATUS_OK
#define QUORVANE_STATUS_DEVICE_ERROR  STATUS_DEVICE_ERROR
#define QUORVANE_STATUS_TIMEOUT       STATUS_TIMEOUT
#define QUORVANE_STATUS_ENROLL_FAILED STATUS_ENROLL_FAILED
#define QUORVANE_STATUS_INVALID_PARAM STATUS_INVALID_PARAM
#define QUORVANE_STATUS_NOT_MATCHED   STATUS_NOT_MATCHED

/* Progress events passed to the message handler during Quorvane_FpEnroll. */
typedef int32_t EnrollEvent;
#define EVENT_PLACE_FINGER 0 /* payload null: put the finger on the sensor */
#define EVENT_LIFT_FINGER  1 /* payload null: lift the finger */
#define EVENT_ATTEMPT      2 /* payload: const int32_t*, the attempt number 1..4 */
#define EVENT_IMAGE        3 /* payload: const CapturedImageInfo*, the image just uploaded */

#define QUORVANE_EVENT_PLACE_FINGER EVENT_PLACE_FINGER
#define QUORVANE_EVENT_LIFT_FINGER  EVENT_LIFT_FINGER
#define QUORVANE_EVENT_ATTEMPT      EVENT_ATTEMPT
#define QUORVANE_EVENT_IMAGE        EVENT_IMAGE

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

/* Finds the module among the machine's drives and opens it (or the virtual
   module, see Quorvane_UseVirtualModule and QUORVANE_DEVICE in quorvane_ext.h).
   Returns STATUS_OK when a module answered, STATUS_DEVICE_ERROR otherwise. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_OpenDevice(void);

/* Closes the link to the module. Returns STATUS_OK, always. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_CloseDevice(void);

/* Asks the module whether a finger lies on the sensor: *present = 1 or 0.
   Returns STATUS_OK; STATUS_INVALID_PARAM for a null present (nothing sent);
   STATUS_DEVICE_ERROR when the exchange fails (*present unchanged). */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_DetectFinger(int32_t* present);

/* Captures one image into image (width x height bytes; the buffer must hold the
   largest image the module sends, QUORVANE_IMAGE_CAPACITY bytes for its
   152 x 200 sensor; Quorvane_CaptureImageEx takes the buffer's size).
   Returns STATUS_OK; STATUS_INVALID_PARAM for a null pointer (nothing sent);
   STATUS_DEVICE_ERROR when capture or upload fails (width and height
   unchanged, image may hold part of an image). */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_CaptureImage(uint8_t* image, int32_t* width, int32_t* height);

/* Sets the finger-wait timeout of enrollment, 1..60 seconds (default 5).
   Returns STATUS_OK; STATUS_INVALID_PARAM for any other value (unchanged). */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_SetTimeout(int32_t seconds);

/* Reads the finger-wait timeout in seconds.
   Returns STATUS_OK; STATUS_INVALID_PARAM for a null seconds. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetTimeout(int32_t* seconds);

/* Installs the enrollment progress callback; null removes it.
   Returns STATUS_OK, always. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_InstallMessageHandler(MessageHandler handler);

/* Enrolls one finger from three impressions into a 512-byte template.
   template_out is written only on STATUS_OK. Returns STATUS_OK;
   STATUS_INVALID_PARAM for a null template_out; STATUS_DEVICE_ERROR when an
   exchange with the module fails; STATUS_TIMEOUT when the finger was not
   placed or lifted within the timeout; STATUS_ENROLL_FAILED when four
   attempts gave fewer than three records or consolidation failed. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_FpEnroll(uint8_t* template_out);

/* Quality 0..100 of a template, from its minutia count; 0 for a bad header or
   null (not a status). Reads the first four bytes. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetQuality(const uint8_t* template_in);

/* Compares two templates (first the reference, second the probe) at security
   level 1..5. Returns STATUS_OK when they match; STATUS_NOT_MATCHED when not;
   STATUS_INVALID_PARAM for a null pointer, a level outside 1..5 or a header
   that is not "30" and "0" or "1". */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_MatchTemplate(const uint8_t* first, const uint8_t* second, int32_t level);

/* Copies the module's information block to info (the caller's buffer must hold
   the block the module announces; Quorvane_GetDeviceInfoEx takes its size).
   Returns STATUS_OK; STATUS_INVALID_PARAM for a null info (nothing sent);
   STATUS_DEVICE_ERROR when the exchange fails. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetDeviceInfo(uint8_t* info);

/* Writes the 64-byte version field (QUORVANE_VERSION_SIZE): the version
   string, then zero bytes. Returns STATUS_OK; STATUS_INVALID_PARAM for a null
   buffer. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetSDKVersion(char* buffer);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_QUORVANE_H */
