/* SPDX-License-Identifier: Apache-2.0 */
/* Enroll, then verify: the SDK's main job from C.
 *
 * The finger is enrolled through the twelve exports of quorvane.h (open the
 * module, install a progress handler, Quorvane_FpEnroll); then a fresh image
 * is captured, turned into a record with Quorvane_ExtractRecord and scored
 * against the template with Quorvane_ScoreTemplates. The score is printed
 * with the decision at security level 3 (a score of at least
 * QUORVANE_LEVEL_3_THRESHOLD, 170), which Quorvane_MatchTemplate confirms.
 *
 * Without a module attached it runs on the virtual module (synthetic finger
 * 1 of the seed given, 1 by default); `--device` uses whatever
 * Quorvane_OpenDevice finds (a real module, or the one QUORVANE_DEVICE names).
 *
 *   cc enroll_verify.c $(pkg-config --cflags --libs quorvane) -o enroll_verify
 *   ./enroll_verify [SEED | --device]
 */
#include <quorvane/quorvane.h>
#include <quorvane/quorvane_ext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void QUORVANE_CALL OnEvent(int32_t event, const void* data) {
    switch (event) {
        case QUORVANE_EVENT_ATTEMPT: printf("  attempt %d\n", (int)*(const int32_t*)data); break;
        case QUORVANE_EVENT_PLACE_FINGER: printf("  place your finger on the sensor\n"); break;
        case QUORVANE_EVENT_IMAGE: {
            const CapturedImageInfo* info = (const CapturedImageInfo*)data;
            printf("  image %d x %d\n", (int)info->width, (int)info->height);
            break;
        }
        case QUORVANE_EVENT_LIFT_FINGER: printf("  lift your finger\n"); break;
        default: break;
    }
}

static int Failed(const char* call, int32_t status) {
    fprintf(stderr, "%s: %s\n", call, Quorvane_StatusText(status));
    Quorvane_CloseDevice();
    return 1;
}

int main(int argc, char** argv) {
    uint8_t templ[QUORVANE_TEMPLATE_SIZE];
    uint8_t image[QUORVANE_IMAGE_CAPACITY];
    uint8_t probe[QUORVANE_TEMPLATE_SIZE]; /* a record, zero-padded to a template's size */
    int32_t status, width = 0, height = 0, score = 0, attempt;

    if (argc > 1 && strcmp(argv[1], "--device") == 0) {
        printf("device: what Quorvane_OpenDevice finds\n");
    } else {
        int32_t seed = argc > 1 ? (int32_t)atoi(argv[1]) : 1;
        status = Quorvane_UseVirtualModule(seed);
        if (status != QUORVANE_STATUS_OK) return Failed("Quorvane_UseVirtualModule", status);
        printf("device: the virtual module, synthetic finger 1 of seed %d\n", (int)seed);
    }
    status = Quorvane_OpenDevice();
    if (status != QUORVANE_STATUS_OK) return Failed("Quorvane_OpenDevice", status);

    printf("enrolling:\n");
    Quorvane_InstallMessageHandler(OnEvent);
    status = Quorvane_FpEnroll(templ);
    Quorvane_InstallMessageHandler(NULL);
    if (status != QUORVANE_STATUS_OK) return Failed("Quorvane_FpEnroll", status);
    printf("template quality %d\n", (int)Quorvane_GetQuality(templ));

    /* A fresh impression; an image with too few minutiae is captured again. */
    memset(probe, 0, sizeof probe);
    for (attempt = 1;; ++attempt) {
        status = Quorvane_CaptureImageEx(image, (int32_t)sizeof image, &width, &height);
        if (status != QUORVANE_STATUS_OK) return Failed("Quorvane_CaptureImageEx", status);
        status = Quorvane_ExtractRecord(image, width, height, probe, QUORVANE_RECORD_SIZE);
        if (status == QUORVANE_STATUS_OK) break;
        if (status != QUORVANE_STATUS_NO_FEATURES || attempt == 3) return Failed("Quorvane_ExtractRecord", status);
    }
    status = Quorvane_ScoreTemplates(templ, QUORVANE_TEMPLATE_SIZE, probe, QUORVANE_RECORD_SIZE, &score);
    if (status != QUORVANE_STATUS_OK) return Failed("Quorvane_ScoreTemplates", status);
    Quorvane_CloseDevice();

    printf("fresh capture %d x %d: %d minutiae, score %d\n", (int)width, (int)height, (int)probe[3], (int)score);
    printf("level 3 (score >= %d): %s; Quorvane_MatchTemplate says %s\n", QUORVANE_LEVEL_3_THRESHOLD,
           score >= QUORVANE_LEVEL_3_THRESHOLD ? "accepted" : "rejected",
           Quorvane_StatusText(Quorvane_MatchTemplate(templ, probe, 3)));
    return score >= QUORVANE_LEVEL_3_THRESHOLD ? 0 : 1;
}
