/* SPDX-License-Identifier: Apache-2.0 */
/* Identification: one probe against a gallery of templates.
 *
 * The gallery holds one template of each of FINGERS synthetic fingers (the
 * virtual module chosen with seeds 1..FINGERS): three captures each, turned
 * into records with Quorvane_ExtractRecord and consolidated with
 * Quorvane_ConsolidateRecords. A fresh capture of finger TARGET is then scored
 * against the whole gallery at once with Quorvane_ScoreGallery (on every
 * core), and the best five are printed.
 *
 *   cc identify.c $(pkg-config --cflags --libs quorvane) -o identify
 *   ./identify [FINGERS [TARGET]]        (10 and 3 by default)
 */
#include <quorvane/quorvane.h>
#include <quorvane/quorvane_ext.h>
#include <stdio.h>
#include <stdlib.h>

#define kMaxFingers 64

static int Failed(const char* call, int32_t status) {
    fprintf(stderr, "%s: %s\n", call, Quorvane_StatusText(status));
    Quorvane_CloseDevice();
    return 1;
}

/* Captures images of the finger on the open device until one gives a record. */
static int32_t CaptureRecord(uint8_t* record) {
    static uint8_t image[QUORVANE_IMAGE_CAPACITY];
    int32_t width = 0, height = 0, status = QUORVANE_STATUS_NO_FEATURES, attempt;
    for (attempt = 0; attempt < 4 && status == QUORVANE_STATUS_NO_FEATURES; ++attempt) {
        status = Quorvane_CaptureImageEx(image, (int32_t)sizeof image, &width, &height);
        if (status == QUORVANE_STATUS_OK)
            status = Quorvane_ExtractRecord(image, width, height, record, QUORVANE_RECORD_SIZE);
    }
    return status;
}

int main(int argc, char** argv) {
    static uint8_t gallery[kMaxFingers][QUORVANE_TEMPLATE_SIZE];
    uint8_t records[3][QUORVANE_RECORD_SIZE], probe[QUORVANE_RECORD_SIZE];
    int32_t scores[kMaxFingers];
    int fingers = argc > 1 ? atoi(argv[1]) : 10, target = argc > 2 ? atoi(argv[2]) : 3;
    int f, i, rank, best = -1;
    int32_t status;
    if (fingers < 1 || fingers > kMaxFingers || target < 1 || target > fingers) {
        fprintf(stderr, "usage: identify [FINGERS (1..%d) [TARGET (1..FINGERS)]]\n", kMaxFingers);
        return 2;
    }

    for (f = 0; f < fingers; ++f) {
        if ((status = Quorvane_UseVirtualModule(f + 1)) != QUORVANE_STATUS_OK) return Failed("Quorvane_UseVirtualModule", status);
        if ((status = Quorvane_OpenDevice()) != QUORVANE_STATUS_OK) return Failed("Quorvane_OpenDevice", status);
        for (i = 0; i < 3; ++i)
            if ((status = CaptureRecord(records[i])) != QUORVANE_STATUS_OK) return Failed("capture", status);
        status = Quorvane_ConsolidateRecords(records[0], records[1], records[2], QUORVANE_RECORD_SIZE, gallery[f],
                                             QUORVANE_TEMPLATE_SIZE);
        if (status != QUORVANE_STATUS_OK) return Failed("Quorvane_ConsolidateRecords", status);
        Quorvane_CloseDevice();
    }
    printf("gallery: %d templates\n", fingers);

    /* A fourth impression of the target finger. */
    Quorvane_UseVirtualModule(target);
    if ((status = Quorvane_OpenDevice()) != QUORVANE_STATUS_OK) return Failed("Quorvane_OpenDevice", status);
    for (i = 0; i < 4; ++i)
        if ((status = CaptureRecord(probe)) != QUORVANE_STATUS_OK) return Failed("capture", status);
    Quorvane_CloseDevice();

    status = Quorvane_ScoreGallery(probe, QUORVANE_RECORD_SIZE, &gallery[0][0], fingers, QUORVANE_TEMPLATE_SIZE, 0,
                                   scores);
    if (status != QUORVANE_STATUS_OK) return Failed("Quorvane_ScoreGallery", status);
    printf("probe: a fresh impression of finger %d\nbest five:\n", target);
    for (rank = 1; rank <= 5 && rank <= fingers; ++rank) {
        int top = 0;
        for (f = 1; f < fingers; ++f)
            if (scores[f] > scores[top]) top = f;
        printf("  %d. finger %2d  score %4d%s\n", rank, top + 1, (int)scores[top], scores[top] >= QUORVANE_LEVEL_3_THRESHOLD ? "  (level 3)" : "");
        if (rank == 1) best = top + 1;
        scores[top] = -2;
    }
    return best == target ? 0 : 1;
}
