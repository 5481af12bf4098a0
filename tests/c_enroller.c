/* SPDX-License-Identifier: Apache-2.0 */
/* A program that knows only the twelve exports of quorvane.h: it opens the
   module, enrolls one finger and checks the template against itself. With
   QUORVANE_DEVICE=virtual in its environment the library gives it the
   virtual module, so it runs without hardware and unchanged.
     c_enroller [TEMPLATE]   writes the template when a path is given */
#include <quorvane/quorvane.h>
#include <stdio.h>

static int events = 0;
static void QUORVANE_CALL OnEvent(int32_t event, const void* data) {
    (void)event;
    (void)data;
    ++events;
}

int main(int argc, char** argv) {
    uint8_t templ[512];
    int32_t status, present = -1;
    if (Quorvane_OpenDevice() != STATUS_OK) {
        fprintf(stderr, "c_enroller: no module found\n");
        return 1;
    }
    if (Quorvane_DetectFinger(&present) != STATUS_OK || (present != 0 && present != 1)) {
        fprintf(stderr, "c_enroller: finger detection failed\n");
        return 1;
    }
    Quorvane_InstallMessageHandler(OnEvent);
    status = Quorvane_FpEnroll(templ);
    Quorvane_InstallMessageHandler(NULL);
    Quorvane_CloseDevice();
    if (status != STATUS_OK) {
        fprintf(stderr, "c_enroller: enrollment failed with status %d\n", (int)status);
        return 1;
    }
    if (Quorvane_MatchTemplate(templ, templ, 5) != STATUS_OK || Quorvane_GetQuality(templ) <= 0 || events < 9) {
        fprintf(stderr, "c_enroller: the template does not look right\n");
        return 1;
    }
    if (argc > 1) {
        FILE* f = fopen(argv[1], "wb");
        if (!f || fwrite(templ, 1, sizeof templ, f) != sizeof templ || fclose(f) != 0) return 1;
    }
    printf("c_enroller: enrolled, quality %d, %d events\n", (int)Quorvane_GetQuality(templ), events);
    return 0;
}
