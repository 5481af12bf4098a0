/* SPDX-License-Identifier: Apache-2.0 */
/* An outside C program on the extension functions, built only against the
   installed headers. Its commands print or write what the quorvane tool's
   commands of the same names do, so that a script can compare the bytes:
     ext_caller extract IMAGE.pgm RECORD          (quorvane extract IMAGE -o RECORD)
     ext_caller match REF PROBE                   (first line of quorvane match REF PROBE)
     ext_caller template R1 [R2 R3] TEMPLATE      (quorvane template R1 [R2 R3] -o TEMPLATE)
     ext_caller threads RECORD...                 every pair scored on one thread with one
                                                  context and on eight threads with eight,
                                                  and by Quorvane_ScoreGallery; all must agree */
#include <quorvane/quorvane_ext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#define WIN32_NO_STATUS
#include <windows.h>
#undef WIN32_NO_STATUS
#else
#include <pthread.h>
#endif

/* Runs one of four commands on files named on the command line, calling the extension functions in
   plain C. main() picks the command by name and argument count; the helpers read whole files into
   heap blocks that the command frees after use. The extract, match and template commands turn a
   library status into an error line through Fail(). The threads command fills one score table per
   job, waits for all threads, and compares the tables with the first one and with the gallery
   search. Exit codes are 0 for success, 1 for a failure and 2 for wrong usage. */
static int Fail(const char* what, int32_t status) {
    fprintf(stderr, "ext_caller: %s: %s (%d)\n", what, Quorvane_StatusText(status), (int)status);
    return 1;
}

/* Reads a whole file into a new block; its size in *size. */
static uint8_t* ReadFile(const char* path, long* size) {
    FILE* f = fopen(path, "rb");
    uint8_t* bytes = NULL;
    long n = 0;
    /* *size is left untouched here, so callers set it to 0 beforehand. */
    if (!f) return NULL;
    /* An empty file fails the n > 0 test and gives NULL, just like one that cannot be opened. */
    if (fseek(f, 0, SEEK_END) == 0 && (n = ftell(f)) > 0 && fseek(f, 0, SEEK_SET) == 0) {
        bytes = (uint8_t*)malloc((size_t)n);
        /* A short read gives up the whole block, so a caller never gets one that is partly filled. */
        if (bytes && fread(bytes, 1, (size_t)n, f) != (size_t)n) {
            free(bytes);
            bytes = NULL;
        }
    }
    fclose(f);
    *size = n;
    /* The caller owns the block and frees it. */
    return bytes;
}

static int WriteFile(const char* path, const uint8_t* bytes, size_t size) {
    FILE* f = fopen(path, "wb");
    int ok = f && fwrite(bytes, 1, size, f) == size;
    /* Buffered bytes may reach the disk only at the close, so a failure there counts as a failed
       write. */
    if (f && fclose(f) != 0) ok = 0;
    return ok;
}

/* A binary PGM (P5, maxval 255): its pixels start at *pixels. */
static int ParsePgm(const uint8_t* file, long size, const uint8_t** pixels, int32_t* width, int32_t* height) {
    long at = 2, values[3];
    int v;
    if (size < 2 || file[0] != 'P' || file[1] != '5') return 0;
    for (v = 0; v < 3; ++v) {
        while (at < size && (file[at] == ' ' || file[at] == '\n' || file[at] == '\r' || file[at] == '\t' || file[at] == '#')) {
            /* A comment is skipped up to its newline, which the next turn of the loop then takes
               as white space. */
            if (file[at] == '#')
                while (at < size && file[at] != '\n') ++at;
            else
                ++at;
        }
        values[v] = 0;
        /* Each of the three numbers needs at least one digit; a header that ends early fails here
           too. */
        if (at >= size || file[at] < '0' || file[at] > '9') return 0;
        while (at < size && file[at] >= '0' && file[at] <= '9') values[v] = values[v] * 10 + (file[at++] - '0');
    }
    /* Only one byte is skipped, because the first pixel may itself have the value of a space or a
       newline. */
    ++at; /* the one whitespace byte after maxval */
    /* The limits are tested before the product is formed, which keeps it at 16,777,216 or less and
       within a 32-bit long. With the header "P5\n152 200\n255\n" the pixels start at 15, so the
       file needs 15 + 30,400 bytes; more are allowed. */
    if (values[2] != 255 || values[0] <= 0 || values[1] <= 0 || values[0] > 4096 || values[1] > 4096 ||
        at + values[0] * values[1] > size)
        return 0;
    *pixels = file + at;
    *width = (int32_t)values[0];
    *height = (int32_t)values[1];
    return 1;
}

static int Extract(const char* imagePath, const char* recordPath) {
    long size = 0;
    uint8_t* file = ReadFile(imagePath, &size);
    const uint8_t* pixels = NULL;
    int32_t w = 0, h = 0, status;
    uint8_t record[QUORVANE_RECORD_SIZE];
    if (!file || !ParsePgm(file, size, &pixels, &w, &h)) {
        fprintf(stderr, "ext_caller: %s: not a binary PGM\n", imagePath);
        /* The block may be NULL here, which free() accepts. */
        free(file);
        return 1;
    }
    status = Quorvane_ExtractRecord(pixels, w, h, record, (int32_t)sizeof record);
    /* The block can go only after the extraction, since the pixels point into it. */
    free(file);
    if (status != STATUS_OK) return Fail(imagePath, status);
    return WriteFile(recordPath, record, sizeof record) ? 0 : 1;
}

static int Match(const char* referencePath, const char* probePath) {
    long rs = 0, ps = 0;
    uint8_t* reference = ReadFile(referencePath, &rs);
    uint8_t* probe = ReadFile(probePath, &ps);
    /* If either file cannot be read, this starting status is what gets reported. */
    int32_t score = -1, status = STATUS_INVALID_PARAM;
    if (reference && probe) status = Quorvane_ScoreTemplates(reference, (int32_t)rs, probe, (int32_t)ps, &score);
    free(reference);
    free(probe);
    if (status != STATUS_OK) return Fail("match", status);
    printf("%d\n", (int)score);
    return 0;
}

static int Template(int count, char** inputs, const char* output) {
    /* Three slots are enough because main() lets only a count of 1 or 3 through. */
    uint8_t* records[3] = {NULL, NULL, NULL};
    long sizes[3] = {0, 0, 0};
    uint8_t templ[QUORVANE_TEMPLATE_SIZE];
    int32_t status = STATUS_INVALID_PARAM;
    int i;
    for (i = 0; i < count; ++i) records[i] = ReadFile(inputs[i], &sizes[i]);
    if (count == 1 && records[0])
        status = Quorvane_MakeTemplate(records[0], (int32_t)sizes[0], templ, (int32_t)sizeof templ);
    /* The call takes one length for all three records, so their sizes must be equal. Otherwise the
       status stays at STATUS_INVALID_PARAM. */
    if (count == 3 && records[0] && records[1] && records[2] && sizes[0] == sizes[1] && sizes[1] == sizes[2])
        status = Quorvane_ConsolidateRecords(records[0], records[1], records[2], (int32_t)sizes[0], templ,
                                             (int32_t)sizeof templ);
    for (i = 0; i < count; ++i) free(records[i]);
    if (status != STATUS_OK) return Fail("template", status);
    return WriteFile(output, templ, sizeof templ) ? 0 : 1;
}

/* ---- threads -------------------------------------------------------------- */

#define kThreads 8

struct Job {
    const uint8_t* records; /* n records of 370 bytes */
    int n;
    int32_t* scores;        /* n * n */
    /* Set by the thread that runs the job and read only after that thread has been waited for. */
    int failed;
};

/* Scores every ordered pair with a context of its own, so that jobs on different threads share
   only the records, which they just read. Record a is the reference and b the probe, stored at a *
   n + b. A failed score marks the job but does not stop it. */
static void ScoreAll(struct Job* job) {
    QuorvaneContext* context = Quorvane_NewContext();
    int a, b;
    if (!context) {
        job->failed = 1;
        return;
    }
    for (a = 0; a < job->n; ++a)
        for (b = 0; b < job->n; ++b)
            if (Quorvane_ContextScoreTemplates(context, job->records + 370 * a, 370, job->records + 370 * b, 370,
                                               &job->scores[a * job->n + b]) != STATUS_OK)
                job->failed = 1;
    Quorvane_FreeContext(context);
}

#ifdef _WIN32
/* Fits ScoreAll to the signature CreateThread wants; results travel in the job and not in the
   return value. */
static DWORD WINAPI RunJob(LPVOID job) {
    ScoreAll((struct Job*)job);
    return 0;
}
#else
/* The same adapter for pthread_create. */
static void* RunJob(void* job) {
    ScoreAll((struct Job*)job);
    return NULL;
}
#endif

static int Threads(int count, char** paths) {
    uint8_t* records = (uint8_t*)malloc((size_t)count * 370);
    /* Ten tables of count x count scores: 0 for the single-thread run, 1 to 8 for the threads and
       9 for the gallery search. With 3 records, table k starts at score 9 * k. */
    int32_t* scores = (int32_t*)malloc(sizeof(int32_t) * (size_t)count * (size_t)count * (kThreads + 2));
    struct Job jobs[kThreads + 1];
    int i, k, bad = 0;
    if (!records || !scores) return 1;
    for (i = 0; i < count; ++i) {
        long size = 0;
        uint8_t* r = ReadFile(paths[i], &size);
        /* A longer file is accepted, but only its first 370 bytes are used. */
        if (!r || size < 370) {
            fprintf(stderr, "ext_caller: %s: not a record\n", paths[i]);
            return 1;
        }
        memcpy(records + 370 * i, r, 370);
        free(r);
    }
    for (k = 0; k <= kThreads; ++k) {
        jobs[k].records = records;
        jobs[k].n = count;
        jobs[k].scores = scores + (size_t)k * (size_t)count * (size_t)count;
        jobs[k].failed = 0;
    }
    ScoreAll(&jobs[0]); /* one thread */
    {
#ifdef _WIN32
        HANDLE handles[kThreads];
        for (k = 0; k < kThreads; ++k) handles[k] = CreateThread(NULL, 0, RunJob, &jobs[k + 1], 0, NULL);
        for (k = 0; k < kThreads; ++k) {
            if (!handles[k]) return 1;
            /* The tables may be read only after every thread has ended, and the jobs live on this
               function's stack. */
            WaitForSingleObject(handles[k], INFINITE);
            CloseHandle(handles[k]);
        }
#else
        pthread_t handles[kThreads];
        for (k = 0; k < kThreads; ++k)
            if (pthread_create(&handles[k], NULL, RunJob, &jobs[k + 1]) != 0) return 1;
        for (k = 0; k < kThreads; ++k) pthread_join(handles[k], NULL);
#endif
    }
    for (k = 0; k <= kThreads; ++k) {
        if (jobs[k].failed) bad = 1;
        /* The comparison is exact, byte for byte; table 0 is simply compared with itself. */
        if (memcmp(jobs[k].scores, jobs[0].scores, sizeof(int32_t) * (size_t)count * (size_t)count) != 0) bad = 1;
    }
    /* The one-to-many search: record b as the probe against all of them. */
    {
        int32_t* gallery = scores + (size_t)(kThreads + 1) * (size_t)count * (size_t)count;
        int b, a;
        for (b = 0; b < count; ++b) {
            /* Each search overwrites the same count entries, so they are checked before the next
               probe. */
            if (Quorvane_ScoreGallery(records + 370 * b, 370, records, count, 370, 0, gallery) != STATUS_OK) bad = 1;
            /* The gallery varies the reference, so it matches a column of table 0: with 3 records
               and b = 1, scores 1, 4 and 7. */
            for (a = 0; a < count; ++a)
                if (gallery[a] != jobs[0].scores[a * count + b]) bad = 1;
        }
    }
    printf("threads: %d x %d scores on 1 and %d threads and by the gallery search %s\n", count, count, kThreads,
           bad ? "DIFFER" : "agree");
    free(records);
    free(scores);
    return bad;
}

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "extract") == 0) return Extract(argv[2], argv[3]);
    if (argc == 4 && strcmp(argv[1], "match") == 0) return Match(argv[2], argv[3]);
    /* For "template R1 R2 R3 OUT" argc is 6, so the count is 3, the inputs start at argv[2] and
       the output is argv[5]. */
    if ((argc == 4 || argc == 6) && strcmp(argv[1], "template") == 0) return Template(argc - 3, argv + 2, argv[argc - 1]);
    if (argc >= 3 && strcmp(argv[1], "threads") == 0) return Threads(argc - 2, argv + 2);
    fprintf(stderr, "usage: ext_caller extract IMAGE RECORD | match REF PROBE | template R1 [R2 R3] OUT | threads R...\n");
    return 2;
}
