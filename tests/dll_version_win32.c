/* SPDX-License-Identifier: Apache-2.0 */
/* Reads Quorvane_SDK.dll's version resource as Explorer and installers do
   (GetFileVersionInfo): the fixed version numbers and the product strings
   must name the version given on the command line, e.g. 2.0.0. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

/* Loads the version resource of the DLL into one block and compares its fixed numbers and its
   strings with the version argument. Expect() prints a mismatch and counts it in this variable, so
   one run reports all the mismatches it meets. Bad arguments end with 2, an unreadable resource or
   a mismatch with 1, and a full match with 0. */
static int failures = 0;

static void Expect(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "version resource: %s\n", what);
        ++failures;
    }
}

static const char* StringValue(void* block, const char* name) {
    char path[96];
    char* value = NULL;
    UINT length = 0;
    /* 0409 is US English and 04B0 is code page 1200, Unicode; strings stored under another pair
       are not found. */
    snprintf(path, sizeof path, "\\StringFileInfo\\040904B0\\%s", name);
    /* A missing string becomes empty, so callers can compare it without a null check. A found one
       points into the block. */
    if (!VerQueryValueA(block, path, (void**)&value, &length) || length == 0) return "";
    return value;
}

int main(int argc, char** argv) {
    unsigned major = 0, minor = 0, patch = 0;
    if (argc != 2 || sscanf(argv[1], "%u.%u.%u", &major, &minor, &patch) != 3) {
        fprintf(stderr, "usage: dll_version_win32 MAJOR.MINOR.PATCH\n");
        return 2;
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA("Quorvane_SDK.dll", &ignored);
    if (size == 0) {
        fprintf(stderr, "Quorvane_SDK.dll has no version resource (error %lu)\n", GetLastError());
        return 1;
    }
    static char block[16384];
    if (size > sizeof block || !GetFileVersionInfoA("Quorvane_SDK.dll", 0, size, block)) {
        fprintf(stderr, "GetFileVersionInfo failed\n");
        return 1;
    }

    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    Expect(VerQueryValueA(block, "\\", (void**)&fixed, &length) && length >= sizeof *fixed, "no fixed part");
    /* The pointer stays null when the query fails, which Expect() has already counted. */
    if (fixed) {
        Expect(fixed->dwSignature == 0xFEEF04BD, "bad signature");
        /* Each half holds two 16-bit numbers: 2.3.4 gives 0x00020003 and 0x00040000, so the fourth
           number must be 0. */
        Expect(fixed->dwFileVersionMS == ((major << 16) | minor) && fixed->dwFileVersionLS == (patch << 16),
               "file version numbers");
        Expect(fixed->dwProductVersionMS == fixed->dwFileVersionMS &&
                   fixed->dwProductVersionLS == fixed->dwFileVersionLS,
               "product version numbers");
        Expect(fixed->dwFileType == VFT_DLL, "file type is not DLL");
    }
    Expect(strcmp(StringValue(block, "FileVersion"), argv[1]) == 0, "FileVersion");
    Expect(strcmp(StringValue(block, "ProductVersion"), argv[1]) == 0, "ProductVersion");
    Expect(strcmp(StringValue(block, "ProductName"), "Quorvane SDK") == 0, "ProductName");
    Expect(strcmp(StringValue(block, "OriginalFilename"), "Quorvane_SDK.dll") == 0, "OriginalFilename");
    Expect(strncmp(StringValue(block, "LegalCopyright"), "Copyright ", 10) == 0, "LegalCopyright");
    printf("%s %s, %s\n", StringValue(block, "ProductName"), StringValue(block, "ProductVersion"),
           StringValue(block, "LegalCopyright"));
    return failures == 0 ? 0 : 1;
}
