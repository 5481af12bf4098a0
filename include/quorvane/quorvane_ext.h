/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Quorvane SDK: functions beside the twelve of quorvane.h, exported from the
 * same library (libquorvane.so, Quorvane_SDK.dll; __stdcall on 32-bit
 * Windows, plain names).
 *
 *   images and records    Quorvane_ExtractRecord, Quorvane_MakeTemplate,
 *                         Quorvane_ConsolidateRecords, Quorvane_ScoreTemplates,
 *                         Quorvane_GetQualityEx, Quorvane_LevelThreshold
 *   contexts (threads)    Quorvane_NewContext, Quorvane_FreeContext and the
 *                         Quorvane_Context* forms of the first four above
 *   one-to-many           Quorvane_ScoreGallery
 *   galleries (not on     Quorvane_GalleryOpen, Quorvane_GalleryAdd,
 *   Windows)              Quorvane_GalleryRemove, Quorvane_GalleryCount,
 *                         Quorvane_GalleryEntry, Quorvane_GalleryFind,
 *                         Quorvane_GalleryIdentify, Quorvane_GalleryIdentifyImage,
 *                         Quorvane_GallerySetThreads, Quorvane_GalleryLastError,
 *                         Quorvane_GalleryClose
 *   device                Quorvane_CaptureImageEx, Quorvane_GetDeviceInfoEx,
 *                         Quorvane_UseVirtualModule
 *   library               Quorvane_StatusText, Quorvane_GetVersion,
 *                         Quorvane_GetSDKVersionEx
 *
 * Conventions. Every function returns a status (STATUS_* of quorvane.h or
 * QUORVANE_STATUS_* below) except Quorvane_NewContext, Quorvane_FreeContext,
 * Quorvane_LevelThreshold and Quorvane_StatusText. Every buffer belongs to
 * the caller and comes with its size in bytes; a size that is too small is
 * STATUS_INVALID_PARAM, and then nothing is read past the size and nothing
 * is written. Outputs are
 * written only on STATUS_OK (Quorvane_CaptureImageEx excepted, see there).
 *
 * A record is QUORVANE_RECORD_SIZE (370) bytes, a template
 * QUORVANE_TEMPLATE_SIZE (512) bytes whose first 370 bytes are its record.
 * Where a function takes "a record or a template", its size must be exactly
 * 370 or 512 and says which; only the record part is read. The header check
 * is that of Quorvane_MatchTemplate: bytes 0-1 "30", byte 2 "0" or "1".
 *
 * Threads. The global forms (Quorvane_ExtractRecord, Quorvane_MakeTemplate,
 * Quorvane_ConsolidateRecords, Quorvane_ScoreTemplates) and the device
 * functions work in the library's shared memory under the lock the twelve
 * exports take: they may be called from any thread, and wait for each other.
 * Functions on a context take no lock: calls on different contexts run in
 * parallel; a call on a context while another call on it is running returns
 * QUORVANE_STATUS_BUSY and does nothing (calls on one context are meant to
 * be serialised by the caller; this keeps a mistake from corrupting it).
 * Quorvane_ScoreGallery, Quorvane_GetQualityEx, Quorvane_LevelThreshold,
 * Quorvane_StatusText, Quorvane_GetVersion and Quorvane_GetSDKVersionEx use
 * no shared state, take no lock and may be called from any thread at any
 * time.
 *
 * The header is plain C (C89 and later, and C++).
 */
#ifndef QUORVANE_QUORVANE_EXT_H
#define QUORVANE_QUORVANE_EXT_H

#include "quorvane/quorvane.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status values of these functions beside those of quorvane.h. The values
   never change. */
#define QUORVANE_STATUS_NO_FEATURES 7 /* extraction found fewer than 6 minutiae */
#define QUORVANE_STATUS_NO_MEMORY   8 /* the library could not allocate what the call needs */
#define QUORVANE_STATUS_BUSY        15 /* another call on the same context is running; nothing was done */

/* The highest score; scores are 0..QUORVANE_MAX_SCORE. */
#define QUORVANE_MAX_SCORE 2047

/* The thresholds of the security levels 1..5 (Quorvane_MatchTemplate, the
   galleries' level): a score at or above the level's threshold matches.
   Quorvane_LevelThreshold gives those of the library loaded. */
#define QUORVANE_LEVEL_1_THRESHOLD 130
#define QUORVANE_LEVEL_2_THRESHOLD 150
#define QUORVANE_LEVEL_3_THRESHOLD 170
#define QUORVANE_LEVEL_4_THRESHOLD 185
#define QUORVANE_LEVEL_5_THRESHOLD 200

/* ---- images and records -------------------------------------------------- */

/* The enrollment image path on one grey image (width x height bytes, row by
   row, 0 black): a 152 x 200 sensor image is resampled to 212 x 279, any
   other accepted size is used as it is; then the three preprocessing filters
   and feature extraction into a 370-byte record. Accepted sizes: 152 x 200,
   212 x 279, and the sizes whose planes fit the working memory (squares up to
   397 x 397, width 212 up to height 751, sides of at least 5 pixels).
   record_capacity must be at least 370; exactly 370 bytes are written.
   Returns STATUS_OK; QUORVANE_STATUS_NO_FEATURES when fewer than 6 minutiae
   are found; STATUS_INVALID_PARAM for a null pointer, a size not accepted or
   a record_capacity below 370. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_ExtractRecord(const uint8_t* image, int32_t width, int32_t height,
                                                         uint8_t* record, int32_t record_capacity);

/* Completes one record (or the record part of a template; record_size 370 or
   512) into a 512-byte template: local structures and checksum.
   template_capacity must be at least 512; exactly 512 bytes are written.
   Returns STATUS_OK; STATUS_INVALID_PARAM for a null pointer, a record_size
   other than 370 or 512, a template_capacity below 512, a header that fails
   or minutiae that do not decode (a count outside 6..60, a bad type). */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_MakeTemplate(const uint8_t* record, int32_t record_size,
                                                        uint8_t* template_out, int32_t template_capacity);

/* Consolidates three impressions of one finger, in capture order, into one
   512-byte template, as Quorvane_FpEnroll does with its three records. Each
   input is record_size bytes (370 or 512; a template gives its record part).
   template_capacity must be at least 512; exactly 512 bytes are written.
   template_out may be one of the inputs. Returns STATUS_OK;
   STATUS_ENROLL_FAILED when no consensus forms and no two impressions agree;
   STATUS_INVALID_PARAM for a null pointer, a record_size other than 370 or
   512, a template_capacity below 512 or a header that fails. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_ConsolidateRecords(const uint8_t* first, const uint8_t* second,
                                                              const uint8_t* third, int32_t record_size,
                                                              uint8_t* template_out, int32_t template_capacity);

/* The score 0..2047 of probe against reference, the one that
   Quorvane_MatchTemplate(reference, probe, level) holds against the level's
   threshold (QUORVANE_LEVEL_n_THRESHOLD: 130, 150, 170, 185, 200 for levels
   1..5). Each side is a record
   (370) or a template (512), its size says which. Minutiae that do not
   decode score 0. Returns STATUS_OK with *score set; STATUS_INVALID_PARAM for
   a null pointer, a size other than 370 or 512 or a header that fails. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_ScoreTemplates(const uint8_t* reference, int32_t reference_size,
                                                          const uint8_t* probe, int32_t probe_size, int32_t* score);

/* Quorvane_GetQuality with the size of the buffer (370 or 512): *quality is
   0..100. Returns STATUS_OK; STATUS_INVALID_PARAM for a null pointer, another
   size, a header that fails or a minutia count above 60. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetQualityEx(const uint8_t* template_in, int32_t size,
                                                        int32_t* quality);

/* The threshold of security level 1..5 (QUORVANE_LEVEL_1_THRESHOLD ..
   QUORVANE_LEVEL_5_THRESHOLD): Quorvane_MatchTemplate(reference, probe,
   level) is STATUS_OK exactly when the score Quorvane_ScoreTemplates gives
   is at least this. -1 for any other level. Not a status. Any thread. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_LevelThreshold(int32_t level);

/* ---- contexts ------------------------------------------------------------ */

/* A context owns the working memory of extraction, matching and
   consolidation (about 200 KB), allocated once in Quorvane_NewContext; its
   functions allocate nothing and take no lock. Calls on different contexts
   may run at the same time on different threads; calls on one context are
   for one thread at a time (any thread, one after another). A call that
   overlaps another call on the same context returns QUORVANE_STATUS_BUSY at
   once and changes neither the context nor its outputs; the call already
   running goes on unharmed. That is a check against misuse, not a lock: the
   call is not made, so serialise the calls on a context yourself (or give
   each thread a context of its own). Results are those of the global forms. A
   context keeps the sides of its last score prepared: scoring one reference
   against many probes, or one probe against many references, prepares the
   repeated side once. */
typedef struct QuorvaneContext QuorvaneContext;

/* A new context; null when memory is short. Any thread. */
QUORVANE_API QuorvaneContext* QUORVANE_CALL Quorvane_NewContext(void);

/* Frees a context (null is allowed). No call on it may be running, nor
   start later (the busy check cannot see a freed context). */
QUORVANE_API void QUORVANE_CALL Quorvane_FreeContext(QuorvaneContext* context);

/* Quorvane_ExtractRecord in the context. A null context is
   STATUS_INVALID_PARAM; QUORVANE_STATUS_BUSY while another call on the
   context is running. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_ContextExtractRecord(QuorvaneContext* context, const uint8_t* image,
                                                                int32_t width, int32_t height, uint8_t* record,
                                                                int32_t record_capacity);

/* Quorvane_MakeTemplate in the context. A null context is
   STATUS_INVALID_PARAM; QUORVANE_STATUS_BUSY while another call on the
   context is running. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_ContextMakeTemplate(QuorvaneContext* context, const uint8_t* record,
                                                               int32_t record_size, uint8_t* template_out,
                                                               int32_t template_capacity);

/* Quorvane_ConsolidateRecords in the context. A null context is
   STATUS_INVALID_PARAM; QUORVANE_STATUS_BUSY while another call on the
   context is running. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_ContextConsolidateRecords(QuorvaneContext* context, const uint8_t* first,
                                                                     const uint8_t* second, const uint8_t* third,
                                                                     int32_t record_size, uint8_t* template_out,
                                                                     int32_t template_capacity);

/* Quorvane_ScoreTemplates in the context. A null context is
   STATUS_INVALID_PARAM; QUORVANE_STATUS_BUSY while another call on the
   context is running. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_ContextScoreTemplates(QuorvaneContext* context, const uint8_t* reference,
                                                                 int32_t reference_size, const uint8_t* probe,
                                                                 int32_t probe_size, int32_t* score);

/* ---- one-to-many --------------------------------------------------------- */

/* Scores one probe (a record or a template, probe_size 370 or 512) against
   count gallery entries: scores[i] is the score of entry i, the stride bytes
   at gallery + i * stride (a record or a template; its first 370 bytes are
   read), as the reference against the probe, the value
   Quorvane_ScoreTemplates(entry, probe) gives; an entry whose header fails
   scores -1. gallery must hold count * stride bytes (the last entry needs
   only its first 370), scores count int32 values. threads: the most
   threads to compute on; 0 lets the library choose: one per 64 entries, at
   most one per processor core (a gallery of fewer than 128 entries is
   scored on the calling thread alone: starting a thread costs about as much
   as scoring a few entries). No more than one thread per 32 entries runs
   either way. Each has its own working memory, and they end before the call
   returns (the calling thread is one of them); they take contiguous chunks
   of the gallery as they go. Fewer run when memory or threads are short;
   the scores do not depend on the number. count 0 is STATUS_OK with nothing
   written.
   Returns STATUS_OK; STATUS_INVALID_PARAM for a null pointer (with count
   above 0), a negative count or threads, a stride below 370, a probe_size
   other than 370 or 512 or a probe header that fails (nothing written);
   QUORVANE_STATUS_NO_MEMORY when not even one thread's working memory (about
   200 KB) can be allocated (nothing written). Takes no lock; any thread. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_ScoreGallery(const uint8_t* probe, int32_t probe_size,
                                                        const uint8_t* gallery, int32_t count, int32_t stride,
                                                        int32_t threads, int32_t* scores);

/* ---- galleries (not in the Windows DLL: Debian has no SQLite for mingw) ---- */
#if !defined(_WIN32)

/* A gallery: a file of enrolled fingers (one SQLite database; schema and
   behaviour in docs/gallery.md), held open with every entry prepared for
   identification. Opening reads and prepares every entry on all cores; an
   identification scores the probe against every entry on all cores, with
   the scores of Quorvane_ScoreTemplates(entry, probe). Changes that another
   process (or another handle) commits to the file are seen by the next call
   that reads the file: every call but Quorvane_GalleryEntry,
   Quorvane_GallerySetThreads, Quorvane_GalleryLastError and
   Quorvane_GalleryClose. Each change is one
   transaction: a crash or a full disk never leaves half an entry, and never
   loses one that was committed. A handle works in memory of its own and
   has a lock of its own: calls on different handles run at the same time,
   calls on one handle from several threads run one after another (an
   identification computes on all cores already). Quorvane_GalleryLastError
   gives the handle's last failure, whichever thread's call it was; close a
   handle only when no other call on it is running. */
typedef struct QuorvaneGallery QuorvaneGallery;

/* Flags of Quorvane_GalleryOpen. */
#define QUORVANE_GALLERY_READ   0 /* an existing gallery, for reading (others may write meanwhile) */
#define QUORVANE_GALLERY_WRITE  1 /* an existing gallery, for reading and writing */
#define QUORVANE_GALLERY_CREATE 2 /* for reading and writing; a missing or empty file becomes an empty gallery */

/* Status values of the gallery functions beside those above. */
#define QUORVANE_STATUS_NOT_FOUND   9  /* no such gallery file, or no entry with that id */
#define QUORVANE_STATUS_EXISTS      10 /* an entry with that id exists already */
#define QUORVANE_STATUS_NOT_GALLERY 11 /* the file is not a gallery, was made by a newer SDK, or is damaged */
#define QUORVANE_STATUS_READ_ONLY   12 /* opened for reading, or a read-only file, folder or file system */
#define QUORVANE_STATUS_DISK_FULL   13 /* no room on the disk; nothing was changed */
#define QUORVANE_STATUS_FILE_ERROR  14 /* another process holds the file too long, or the file failed otherwise */

/* Bytes that hold any id or finger label with its terminating zero. */
#define QUORVANE_GALLERY_TEXT_SIZE 256

/* One candidate of an identification. */
typedef struct QuorvaneCandidate {
    int32_t score;      /* 0..2047 */
    int32_t has_finger; /* 1 when the entry has a finger label */
    char id[256];       /* the entry's id, zero-terminated (ids are 1..255 bytes of UTF-8) */
    char finger[256];   /* its finger label, zero-terminated; empty when it has none */
} QuorvaneCandidate;

/* Opens the gallery file at path (zero-terminated, at most 4096 bytes) with
   flags QUORVANE_GALLERY_READ, _WRITE or _CREATE into *gallery. Returns
   STATUS_OK; STATUS_INVALID_PARAM for a null pointer or other flags;
   QUORVANE_STATUS_NOT_FOUND for a missing file (without _CREATE);
   QUORVANE_STATUS_NOT_GALLERY for a file of another kind, of a newer schema,
   or damaged; QUORVANE_STATUS_READ_ONLY when writing was asked for a
   read-only place; QUORVANE_STATUS_FILE_ERROR, QUORVANE_STATUS_NO_MEMORY.
   On failure *gallery is null and Quorvane_GalleryLastError(NULL, ...) on the
   same thread says why. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GalleryOpen(const char* path, int32_t flags, QuorvaneGallery** gallery);

/* Adds an entry: id (zero-terminated, 1..255 bytes of UTF-8 without control
   characters), a template (size 512: header "30" and "0" or "1", record part
   that decodes, checksum that holds) or a record (size 370, completed into a
   template as Quorvane_MakeTemplate does), and an optional finger label
   (zero-terminated, at most 255 bytes; null for none). An id that exists is
   QUORVANE_STATUS_EXISTS unless replace is non-zero, which replaces that
   entry. Returns STATUS_OK; STATUS_INVALID_PARAM for a null gallery, id or
   template, an id or label not accepted or a template not accepted;
   QUORVANE_STATUS_READ_ONLY, QUORVANE_STATUS_DISK_FULL,
   QUORVANE_STATUS_FILE_ERROR; nothing is changed on failure. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GalleryAdd(QuorvaneGallery* gallery, const char* id,
                                                      const uint8_t* template_in, int32_t size, const char* finger,
                                                      int32_t replace);

/* Removes the entry with that id. Returns STATUS_OK;
   QUORVANE_STATUS_NOT_FOUND when there is none; STATUS_INVALID_PARAM,
   QUORVANE_STATUS_READ_ONLY, QUORVANE_STATUS_FILE_ERROR. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GalleryRemove(QuorvaneGallery* gallery, const char* id);

/* The number of entries into *count, other processes' changes read first.
   Returns STATUS_OK; STATUS_INVALID_PARAM for a null pointer;
   QUORVANE_STATUS_FILE_ERROR when those changes cannot be read. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GalleryCount(QuorvaneGallery* gallery, int32_t* count);

/* Entry index (0 .. count - 1, in id order: the byte order of the UTF-8) of
   the gallery as this handle last read the file: its id, zero-terminated,
   into id (id_capacity bytes); its finger label, zero-terminated, into
   finger (finger_capacity bytes; "" with *has_finger 0 when it has none);
   its quality 0..100 into *quality. finger, has_finger and quality may each
   be null when not wanted; QUORVANE_GALLERY_TEXT_SIZE bytes always suffice.
   This call does not read the file, so Quorvane_GalleryCount followed by
   Quorvane_GalleryEntry for index 0 .. count - 1 lists the gallery exactly
   as it was at the count, each entry once, whatever other processes commit
   meanwhile; the next call on the handle that reads the file (see above)
   takes their changes in, and entries may then stand at other positions. Returns STATUS_OK;
   QUORVANE_STATUS_NOT_FOUND for an index at or past the number of entries;
   STATUS_INVALID_PARAM for a null gallery or id, a negative index, or an
   id_capacity or finger_capacity below the length of that entry's id or
   label plus one. Nothing is written on failure. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GalleryEntry(QuorvaneGallery* gallery, int32_t index, char* id,
                                                        int32_t id_capacity, char* finger, int32_t finger_capacity,
                                                        int32_t* has_finger, int32_t* quality);

/* Looks up the entry with id (zero-terminated), other processes' changes
   read first: STATUS_OK with its finger label, *has_finger and *quality
   written as Quorvane_GalleryEntry writes them (finger, has_finger and
   quality may each be null); QUORVANE_STATUS_NOT_FOUND when there is none;
   STATUS_INVALID_PARAM for a null gallery or id, an id longer than 255
   bytes, or a finger_capacity below the label's length plus one;
   QUORVANE_STATUS_FILE_ERROR when other processes' changes cannot be read.
   Nothing is written on failure. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GalleryFind(QuorvaneGallery* gallery, const char* id, char* finger,
                                                       int32_t finger_capacity, int32_t* has_finger,
                                                       int32_t* quality);

/* The k best entries for probe (a record, size 370, or a template, size
   512; the header check of Quorvane_MatchTemplate), best first, equal scores
   by id (byte order), into results[0..*found-1]; with level 1..5 only those
   whose score reaches that level's threshold (Quorvane_LevelThreshold), with
   level 0 any. results has room for k. Returns STATUS_OK (*found 0..k);
   STATUS_INVALID_PARAM for a null pointer, a negative k, a level outside
   0..5, a size other than 370 or 512, a header that fails or a record part
   that does not decode (nothing written); QUORVANE_STATUS_FILE_ERROR when
   another process's changes cannot be read. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GalleryIdentify(QuorvaneGallery* gallery, const uint8_t* probe,
                                                           int32_t size, int32_t k, int32_t level,
                                                           QuorvaneCandidate* results, int32_t* found);

/* Quorvane_GalleryIdentify for a grey image (width x height bytes), taken
   through the image path of Quorvane_ExtractRecord first.
   QUORVANE_STATUS_NO_FEATURES when fewer than 6 minutiae are found. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GalleryIdentifyImage(QuorvaneGallery* gallery, const uint8_t* image,
                                                                int32_t width, int32_t height, int32_t k,
                                                                int32_t level, QuorvaneCandidate* results,
                                                                int32_t* found);

/* The threads the gallery's identifications (and the preparation of
   entries that other processes add later) compute on: 0, as after opening,
   for one per processor core. Fewer run when a gallery has few entries; the
   candidates and scores do not depend on it. Several gallery handles of one
   machine (shards of one gallery, say) each take a part of its cores this
   way. Returns STATUS_OK; STATUS_INVALID_PARAM for a null gallery or a
   negative count. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GallerySetThreads(QuorvaneGallery* gallery, int32_t threads);

/* The message of the gallery's last failure (or, for a null gallery, of
   this thread's last failed Quorvane_GalleryOpen), zero-terminated, cut to
   capacity - 1 bytes. Returns STATUS_OK; STATUS_INVALID_PARAM for a null
   buffer or a capacity below 1. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GalleryLastError(const QuorvaneGallery* gallery, char* buffer,
                                                            int32_t capacity);

/* Closes a gallery (null is allowed); no call on it may be running. */
QUORVANE_API void QUORVANE_CALL Quorvane_GalleryClose(QuorvaneGallery* gallery);

#endif /* !_WIN32: galleries */

/* ---- device ---------------------------------------------------------------- */

/* Quorvane_CaptureImage with the size of image in bytes. An image the module
   announces larger than capacity is STATUS_DEVICE_ERROR before any pixel is
   written; a failure during the upload may leave part of an image in image.
   Returns STATUS_OK; STATUS_INVALID_PARAM for a null pointer or a negative
   capacity (nothing sent); STATUS_DEVICE_ERROR when capture or upload fails. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_CaptureImageEx(uint8_t* image, int32_t capacity, int32_t* width,
                                                          int32_t* height);

/* Quorvane_GetDeviceInfo with the size of info in bytes; *length receives the
   length of the block. A block larger than capacity is STATUS_DEVICE_ERROR
   and nothing is written. Returns STATUS_OK; STATUS_INVALID_PARAM for a null
   pointer or a negative capacity (nothing sent); STATUS_DEVICE_ERROR when the
   exchange fails. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetDeviceInfoEx(uint8_t* info, int32_t capacity, int32_t* length);

/* Chooses the virtual module: with seed 0 or more, from then on
   Quorvane_OpenDevice finds a software module on a virtual machine with a
   virtual clock (finger waits cost no real time), pressed by synthetic finger
   1 of the set of that seed (the finger `quorvane enroll --device virtual
   --seed N` enrolls); a person touches the sensor again and again, about half
   a second on and off, and every capture is a fresh impression. Every device
   function and Quorvane_FpEnroll work against it. Each call starts a fresh
   machine (impressions from the first again). A negative seed goes back to
   the real machine. An open device is closed first. After this call the
   environment no longer chooses.
   Without this call, Quorvane_OpenDevice reads the environment variable
   QUORVANE_DEVICE: "virtual" (seed 1) or "virtual:SEED" (SEED 0..2147483647)
   chooses the virtual module the same way, once, at the first open; unset,
   empty or "auto" is the real machine; any other value makes
   Quorvane_OpenDevice return STATUS_DEVICE_ERROR.
   Returns STATUS_OK; QUORVANE_STATUS_NO_MEMORY when the machine cannot be
   made (the real machine stays chosen). */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_UseVirtualModule(int32_t seed);

/* ---- library --------------------------------------------------------------- */

/* A short English text for a status value, "unknown status" for a value
   that is none; never null; a static string. Any thread. */
QUORVANE_API const char* QUORVANE_CALL Quorvane_StatusText(int32_t status);

/* The version of the library loaded (compare with QUORVANE_VERSION_*).
   Returns STATUS_OK; STATUS_INVALID_PARAM for a null pointer. Any thread. */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetVersion(int32_t* major, int32_t* minor, int32_t* patch);

/* Quorvane_GetSDKVersion with the size of buffer: writes min(capacity, 64)
   bytes, the 38-character version string and zero bytes after it.
   Returns STATUS_OK; STATUS_INVALID_PARAM for a null buffer or a capacity
   below 39 (the string and its terminating zero). */
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetSDKVersionEx(char* buffer, int32_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_QUORVANE_EXT_H */
