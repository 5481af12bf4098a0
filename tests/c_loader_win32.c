/* SPDX-License-Identifier: Apache-2.0 */
/* Loads Quorvane_SDK.dll at run time, as applications without the import
   library do: every export is found by its plain name and called through a
   __stdcall function pointer. The checks are those of c_caller.c, compiled
   here with each call going through the pointer of the same name; then calls
   from several threads, and the DLL unloaded and loaded again. */
/* Without WIN32_NO_STATUS, <windows.h> defines its own STATUS_TIMEOUT. */
#define WIN32_NO_STATUS
#include <windows.h>
#undef WIN32_NO_STATUS

#include <stdint.h>
#include <stdio.h>

#include <quorvane/quorvane.h>

typedef int32_t(QUORVANE_CALL* OpenDeviceFn)(void);
typedef int32_t(QUORVANE_CALL* CloseDeviceFn)(void);
typedef int32_t(QUORVANE_CALL* DetectFingerFn)(int32_t*);
typedef int32_t(QUORVANE_CALL* CaptureImageFn)(uint8_t*, int32_t*, int32_t*);
typedef int32_t(QUORVANE_CALL* SetTimeoutFn)(int32_t);
typedef int32_t(QUORVANE_CALL* GetTimeoutFn)(int32_t*);
typedef int32_t(QUORVANE_CALL* InstallMessageHandlerFn)(MessageHandler);
typedef int32_t(QUORVANE_CALL* FpEnrollFn)(uint8_t*);
typedef int32_t(QUORVANE_CALL* GetQualityFn)(const uint8_t*);
typedef int32_t(QUORVANE_CALL* MatchTemplateFn)(const uint8_t*, const uint8_t*, int32_t);
typedef int32_t(QUORVANE_CALL* GetDeviceInfoFn)(uint8_t*);
typedef int32_t(QUORVANE_CALL* GetSDKVersionFn)(char*);

static OpenDeviceFn pOpenDevice;
static CloseDeviceFn pCloseDevice;
static DetectFingerFn pDetectFinger;
static CaptureImageFn pCaptureImage;
static SetTimeoutFn pSetTimeout;
static GetTimeoutFn pGetTimeout;
static InstallMessageHandlerFn pInstallMessageHandler;
static FpEnrollFn pFpEnroll;
static GetQualityFn pGetQuality;
static MatchTemplateFn pMatchTemplate;
static GetDeviceInfoFn pGetDeviceInfo;
static GetSDKVersionFn pGetSDKVersion;

#define Quorvane_OpenDevice pOpenDevice
#define Quorvane_CloseDevice pCloseDevice
#define Quorvane_DetectFinger pDetectFinger
#define Quorvane_CaptureImage pCaptureImage
#define Quorvane_SetTimeout pSetTimeout
#define Quorvane_GetTimeout pGetTimeout
#define Quorvane_InstallMessageHandler pInstallMessageHandler
#define Quorvane_FpEnroll pFpEnroll
#define Quorvane_GetQuality pGetQuality
#define Quorvane_MatchTemplate pMatchTemplate
#define Quorvane_GetDeviceInfo pGetDeviceInfo
#define Quorvane_GetSDKVersion pGetSDKVersion
#define main RunCallerChecks
#include "c_caller.c"
#undef main

/* Calls fn with three 32-bit words pushed right to left and returns how many
   bytes of them fn removed from the stack: under the standard convention the
   callee removes exactly its own arguments. */
static uint32_t BytesRemovedByCallee(FARPROC fn, const uint32_t words[3], int32_t* result) {
    uint32_t removed;
    int32_t r;
    uint32_t saved;
    __asm__ volatile(
        "movl %%esp, %%esi\n\t"
        "pushl 8(%[w])\n\t"
        "pushl 4(%[w])\n\t"
        "pushl 0(%[w])\n\t"
        "call *%[fn]\n\t"
        "movl %%esp, %%edx\n\t"
        "subl %%esi, %%edx\n\t"
        "addl $12, %%edx\n\t"
        "movl %%esi, %%esp\n\t"
        : "=a"(r), "=d"(removed), "=&S"(saved)
        : [w] "b"(words), [fn] "D"(fn)
        : "ecx", "cc", "memory");
    (void)saved;
    *result = r;
    return removed;
}

static int ConventionChecks(HMODULE dll) {
    int bad = 0;
    int32_t r = -1;
    uint32_t removed;
    /* Quorvane_SetTimeout(0): invalid, one argument. */
    const uint32_t one[3] = {0, 0x11111111u, 0x22222222u};
    /* Quorvane_MatchTemplate(NULL, NULL, 3): invalid, three arguments. */
    const uint32_t three[3] = {0, 0, 3};

    removed = BytesRemovedByCallee(GetProcAddress(dll, "Quorvane_SetTimeout"), one, &r);
    if (removed != 4 || r != STATUS_INVALID_PARAM) {
        fprintf(stderr, "Quorvane_SetTimeout removed %u argument bytes (4 expected), returned %d\n",
                (unsigned)removed, (int)r);
        ++bad;
    }
    removed = BytesRemovedByCallee(GetProcAddress(dll, "Quorvane_MatchTemplate"), three, &r);
    if (removed != 12 || r != STATUS_INVALID_PARAM) {
        fprintf(stderr, "Quorvane_MatchTemplate removed %u argument bytes (12 expected), returned %d\n",
                (unsigned)removed, (int)r);
        ++bad;
    }
    return bad;
}

/* Sets and reads the timeout through the DLL, own value 1..4. */
static DWORD WINAPI SettingsThread(LPVOID arg) {
    const int32_t own = (int32_t)(intptr_t)arg;
    DWORD bad = 0;
    int i;
    for (i = 0; i < 20000; ++i) {
        int32_t seconds = 0;
        if (pSetTimeout(own) != STATUS_OK || pGetTimeout(&seconds) != STATUS_OK || seconds < 1 || seconds > 4) ++bad;
    }
    return bad;
}

/* Four threads call the DLL at once; then it is unloaded, loaded again (its
   settings are back at their load-time value) and unloaded again. Neither the
   calls nor the loader's work at either end may hang. */
static int ThreadsAndUnload(HMODULE dll) {
    HANDLE threads[4];
    int bad = 0, i;
    int32_t seconds = 0;
    for (i = 0; i < 4; ++i) {
        threads[i] = CreateThread(NULL, 0, SettingsThread, (LPVOID)(intptr_t)(i + 1), 0, NULL);
        if (!threads[i]) {
            fprintf(stderr, "cannot start a thread (error %lu)\n", (unsigned long)GetLastError());
            return 1;
        }
    }
    /* 0 is WAIT_OBJECT_0, whose definition WIN32_NO_STATUS hides. */
    if (WaitForMultipleObjects(4, threads, TRUE, 60000) != 0) {
        fprintf(stderr, "threads calling the DLL did not finish within 60 s\n");
        return 1;
    }
    for (i = 0; i < 4; ++i) {
        DWORD code = 1;
        if (!GetExitCodeThread(threads[i], &code) || code != 0) {
            fprintf(stderr, "thread %d: %lu wrong answers\n", i, (unsigned long)code);
            ++bad;
        }
        CloseHandle(threads[i]);
    }
    if (!FreeLibrary(dll)) {
        fprintf(stderr, "cannot unload Quorvane_SDK.dll (error %lu)\n", (unsigned long)GetLastError());
        return 1;
    }
    dll = LoadLibraryA("Quorvane_SDK.dll");
    if (!dll) {
        fprintf(stderr, "cannot load Quorvane_SDK.dll again (error %lu)\n", (unsigned long)GetLastError());
        return 1;
    }
    pGetTimeout = (GetTimeoutFn)GetProcAddress(dll, "Quorvane_GetTimeout");
    if (!pGetTimeout || pGetTimeout(&seconds) != STATUS_OK || seconds != 5) {
        fprintf(stderr, "the reloaded DLL reads a timeout of %d, not 5\n", (int)seconds);
        ++bad;
    }
    if (!FreeLibrary(dll)) {
        fprintf(stderr, "cannot unload Quorvane_SDK.dll again\n");
        ++bad;
    }
    return bad;
}

#define RESOLVE(name)                                                                   \
    do {                                                                                \
        FARPROC f = GetProcAddress(dll, "Quorvane_" #name);                             \
        if (!f) {                                                                       \
            fprintf(stderr, "Quorvane_SDK.dll does not export Quorvane_" #name "\n");   \
            ++missing;                                                                  \
        }                                                                               \
        p##name = (name##Fn)f;                                                          \
    } while (0)

int main(void) {
    int missing = 0;
    HMODULE dll = LoadLibraryA("Quorvane_SDK.dll");
    if (!dll) {
        fprintf(stderr, "cannot load Quorvane_SDK.dll (error %lu)\n", (unsigned long)GetLastError());
        return 1;
    }
    RESOLVE(OpenDevice);
    RESOLVE(CloseDevice);
    RESOLVE(DetectFinger);
    RESOLVE(CaptureImage);
    RESOLVE(SetTimeout);
    RESOLVE(GetTimeout);
    RESOLVE(InstallMessageHandler);
    RESOLVE(FpEnroll);
    RESOLVE(GetQuality);
    RESOLVE(MatchTemplate);
    RESOLVE(GetDeviceInfo);
    RESOLVE(GetSDKVersion);
    if (missing) return 1;
    /* The decorated forms are not exported. */
    if (GetProcAddress(dll, "Quorvane_SetTimeout@4") || GetProcAddress(dll, "_Quorvane_SetTimeout@4")) {
        fprintf(stderr, "Quorvane_SDK.dll exports a decorated name\n");
        return 1;
    }
    if (ConventionChecks(dll)) return 1;
    if (RunCallerChecks()) return 1;
    return ThreadsAndUnload(dll) ? 1 : 0;
}
