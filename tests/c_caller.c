/* SPDX-License-Identifier: Apache-2.0 */
/* An outside C program: it sees the library only through the installed header
   and checks what every export answers without a module attached. */
#include <quorvane/quorvane.h>
#include <stdio.h>
#include <string.h>

/* Each failed CHECK adds one; main turns a count above zero into exit code 1. c_loader_win32.c
   includes this source and takes that return value as its own verdict. */
static int failures = 0;

/* A failed check is printed and counted but does not stop the run, so later checks still execute
   and must not rely on earlier ones having passed. The do-while makes the macro a single
   statement. */
#define CHECK(cond)                                                   \
    do {                                                              \
        if (!(cond)) {                                                \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                               \
        }                                                             \
    } while (0)

static int events = 0;
/* The handler needs the library's calling convention, QUORVANE_CALL, to match the pointer type the
   export takes. */
static void QUORVANE_CALL OnEvent(int32_t event, const void* data) {
    (void)event;
    (void)data;
    ++events;
}

int main(void) {
    int32_t value = -1;
    /* Longer than the 64 bytes the version export fills, which leaves room to see a write past
       them. */
    char version[80];
    uint8_t t[512];
    uint8_t other[512];
    int32_t width = -1, height = -1, present = 7;
    /* Merely a valid address for calls expected to fail; its contents are not read afterwards. */
    uint8_t image[16];

    /* Settings and their load-time defaults. */
    CHECK(Quorvane_GetTimeout(&value) == STATUS_OK && value == 5);
    CHECK(Quorvane_GetTimeout(NULL) == STATUS_INVALID_PARAM);
    /* The accepted range is 1 to 60 seconds: 0 and 61 lie just outside it, and both ends are set
       successfully below. */
    CHECK(Quorvane_SetTimeout(0) == STATUS_INVALID_PARAM);
    CHECK(Quorvane_SetTimeout(61) == STATUS_INVALID_PARAM);
    CHECK(Quorvane_SetTimeout(-1) == STATUS_INVALID_PARAM);
    /* The refused values have left the default of 5 in place. This holds only if nothing in the
       process has set another timeout before. */
    CHECK(Quorvane_GetTimeout(&value) == STATUS_OK && value == 5);
    CHECK(Quorvane_SetTimeout(60) == STATUS_OK);
    CHECK(Quorvane_GetTimeout(&value) == STATUS_OK && value == 60);
    CHECK(Quorvane_SetTimeout(1) == STATUS_OK);
    CHECK(Quorvane_InstallMessageHandler(OnEvent) == STATUS_OK);
    /* A null handler is accepted too, so OnEvent does not stay installed for the later calls. */
    CHECK(Quorvane_InstallMessageHandler(NULL) == STATUS_OK);

    /* Version: 38 characters and 26 zero bytes. */
    memset(version, 0x7f, sizeof version);
    CHECK(Quorvane_GetSDKVersion(version) == STATUS_OK);
    CHECK(strcmp(version, "QuorvaneSDK_Win_x86_V2.0.0_Build180629") == 0);
    {
        int i, zeros = 0;
        /* Bytes 38 to 63 make 26. The buffer was filled with 0x7f, so each zero counted was
           written by the call. */
        for (i = 38; i < 64; ++i) zeros += version[i] == 0;
        CHECK(zeros == 26);
        /* Byte 64 is the first after the field and must keep its filling. */
        CHECK(version[64] == 0x7f);
    }
    CHECK(Quorvane_GetSDKVersion(NULL) == STATUS_INVALID_PARAM);

    /* Quality from the header. */
    memset(t, 0, sizeof t);
    /* The checks depend on the first four bytes: the characters "301" and then a count. The rest
       stays zero, so the quality here cannot depend on real minutiae. */
    t[0] = '3'; t[1] = '0'; t[2] = '1';
    /* Counts 4 to 60 are the valid range; 3 and 61, just outside it, give 0. */
    t[3] = 61; CHECK(Quorvane_GetQuality(t) == 0);
    t[3] = 60; CHECK(Quorvane_GetQuality(t) == 100);
    t[3] = 4;  CHECK(Quorvane_GetQuality(t) == 6);
    t[3] = 3;  CHECK(Quorvane_GetQuality(t) == 0);
    t[3] = 40; CHECK(Quorvane_GetQuality(t) == 88);
    /* The third character may be '0' or '1', with the same quality for the same count; '2' makes
       the header invalid. */
    t[2] = '0'; CHECK(Quorvane_GetQuality(t) == 88);
    t[2] = '2'; CHECK(Quorvane_GetQuality(t) == 0);
    t[2] = '1'; t[1] = '1'; CHECK(Quorvane_GetQuality(t) == 0);
    /* Puts back a valid header, "301" with count 40, which the comparisons below copy and rely on. */
    t[1] = '0';
    /* The return value is the quality itself, so a null template gives 0 and not a status code. */
    CHECK(Quorvane_GetQuality(NULL) == 0);

    /* Template comparison: level and header checks before the matcher. */
    memcpy(other, t, sizeof t);
    CHECK(Quorvane_MatchTemplate(t, other, 0) == STATUS_INVALID_PARAM);
    CHECK(Quorvane_MatchTemplate(t, other, 6) == STATUS_INVALID_PARAM);
    CHECK(Quorvane_MatchTemplate(t, other, -1) == STATUS_INVALID_PARAM);
    CHECK(Quorvane_MatchTemplate(NULL, other, 3) == STATUS_INVALID_PARAM);
    CHECK(Quorvane_MatchTemplate(t, NULL, 3) == STATUS_INVALID_PARAM);
    /* Only the second template's header is spoiled, which shows that both are checked; it is
       restored for the comparison that must get past the headers. */
    other[2] = '2';
    CHECK(Quorvane_MatchTemplate(t, other, 3) == STATUS_INVALID_PARAM);
    other[2] = '1';
    /* Headers pass but the records do not decode (count 40, empty slots): score 0. */
    CHECK(Quorvane_MatchTemplate(t, other, 1) == STATUS_NOT_MATCHED);

    /* Device exports without a module. */
    CHECK(Quorvane_CloseDevice() == STATUS_OK);
    /* Closing again with nothing open is still a success. */
    CHECK(Quorvane_CloseDevice() == STATUS_OK);
    /* A null output is reported as a bad parameter even without a module, so arguments are checked
       before the device. */
    CHECK(Quorvane_DetectFinger(NULL) == STATUS_INVALID_PARAM);
    /* On a device error the output keeps the 7 it was given, not a false "no finger". */
    CHECK(Quorvane_DetectFinger(&present) == STATUS_DEVICE_ERROR && present == 7);
    CHECK(Quorvane_CaptureImage(NULL, &width, &height) == STATUS_INVALID_PARAM);
    CHECK(Quorvane_CaptureImage(image, NULL, &height) == STATUS_INVALID_PARAM);
    CHECK(Quorvane_CaptureImage(image, &width, NULL) == STATUS_INVALID_PARAM);
    CHECK(Quorvane_CaptureImage(image, &width, &height) == STATUS_DEVICE_ERROR);
    CHECK(width == -1 && height == -1);
    CHECK(Quorvane_GetDeviceInfo(NULL) == STATUS_INVALID_PARAM);
    CHECK(Quorvane_GetDeviceInfo(image) == STATUS_DEVICE_ERROR);
    CHECK(Quorvane_FpEnroll(NULL) == STATUS_INVALID_PARAM);
    memset(other, 0x5a, sizeof other);
    CHECK(Quorvane_FpEnroll(other) == STATUS_DEVICE_ERROR);
    /* The first and last of the 512 bytes still hold the filling, a sign that a failed enrollment
       leaves the caller's template alone. */
    CHECK(other[0] == 0x5a && other[511] == 0x5a);

    if (failures) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    printf("c_caller: all checks passed\n");
    return 0;
}
