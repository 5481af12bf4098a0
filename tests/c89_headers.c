/* SPDX-License-Identifier: Apache-2.0 */
/* Both public headers compile as C89 with pedantic warnings as errors. */
#include <quorvane/quorvane.h>
#include <quorvane/quorvane_ext.h>

int main(void) {
    int32_t major = 0, minor = 0, patch = 0;
    return Quorvane_GetVersion(&major, &minor, &patch) == QUORVANE_STATUS_OK && major == QUORVANE_VERSION_MAJOR ? 0 : 1;
}
