// SPDX-License-Identifier: Apache-2.0
// The gallery-file exports of quorvane_ext.h: a gallery file of enrolled fingers
// and identification against it, on top of quorvane::Gallery. A gallery
// handle works in memory of its own; its calls take the handle's own lock, so
// threads may share a handle (an identification computes on all cores anyway)
// and calls on different handles never wait for each other.
#include "quorvane/quorvane_ext.h"

#if QUORVANE_HAVE_GALLERY
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "gallery_store/gallery.h"

// Gives C callers a gallery through an opaque handle. The entry and identification calls lock the
// handle, copy the caller's strings, run the matching Gallery method inside a try block and turn
// its GalleryFailure into a status, keeping the text in lastError. Open has no handle to report
// through when it fails, so its text goes to the thread-local openError, which
// Quorvane_GalleryLastError reads when given a null handle. A std::bad_alloc thrown inside a try
// block becomes QUORVANE_STATUS_NO_MEMORY instead of crossing the C boundary.
struct QuorvaneGallery {
    std::unique_ptr<quorvane::Gallery> gallery;
    // Written on failure only: a call that succeeds, or that returns early on a null pointer,
    // leaves the earlier text in place.
    std::string lastError;
    // Mutable because Quorvane_GalleryLastError locks it through a const handle.
    mutable std::mutex lock;  // held by every call on the handle but Close
};

namespace {

using quorvane::GalleryError;
using quorvane::GalleryFailure;

// The message of the last failed Quorvane_GalleryOpen of this thread.
thread_local std::string openError;

// Several errors share one status: a file that is no gallery, a newer one and a corrupt one all
// give QUORVANE_STATUS_NOT_GALLERY, and a busy file gives the same status as an I/O error. Only
// the message tells them apart.
int32_t StatusOf(const GalleryFailure& f) {
    switch (f.error) {
        case GalleryError::kNone: return STATUS_OK;
        case GalleryError::kInvalid: return STATUS_INVALID_PARAM;
        case GalleryError::kNotFound: return QUORVANE_STATUS_NOT_FOUND;
        case GalleryError::kExists: return QUORVANE_STATUS_EXISTS;
        case GalleryError::kNotGallery:
        case GalleryError::kNewerVersion:
        case GalleryError::kCorrupt: return QUORVANE_STATUS_NOT_GALLERY;
        case GalleryError::kReadOnly: return QUORVANE_STATUS_READ_ONLY;
        case GalleryError::kFull: return QUORVANE_STATUS_DISK_FULL;
        case GalleryError::kBusy:
        case GalleryError::kIo: return QUORVANE_STATUS_FILE_ERROR;
    }
    // Catches a value that no case names, so that it is reported as a failure and not as success.
    return QUORVANE_STATUS_FILE_ERROR;
}

// Ends a call whose Gallery method reported ok or filled f. The caller must hold the handle's
// lock, since lastError is written here; f is not looked at when ok is true.
int32_t Outcome(QuorvaneGallery* g, bool ok, const GalleryFailure& f) {
    if (ok) return STATUS_OK;
    g->lastError = f.message;
    return StatusOf(f);
}

// Refuses an argument before the gallery is touched. The handle's lock must be held when g is not
// null.
int32_t Invalid(QuorvaneGallery* g, const std::string& message) {
    if (g) g->lastError = message;
    return STATUS_INVALID_PARAM;
}

// A zero-terminated string of at most limit bytes; false when longer (or null).
bool Text(const char* s, size_t limit, std::string& out) {
    if (!s) return false;
    // One byte more than limit is searched because the zero itself may stand at index limit: with
    // 4096, a path of 4096 bytes passes and one of 4097 does not. An empty string passes too and
    // leaves out empty.
    const void* end = std::memchr(s, 0, limit + 1);
    if (!end) return false;
    out.assign(s, static_cast<const char*>(end));
    return true;
}

// Fills a fixed field of 256 bytes, which the destination must have. Longer text is cut to 255
// bytes and the rest is zeroed, so the field is terminated and holds no stale bytes: a 5-byte id
// is followed by 251 zeros.
void Copy(char* to, const std::string& from) {
    const size_t n = from.size() < 255 ? from.size() : 255;
    std::memcpy(to, from.data(), n);
    std::memset(to + n, 0, 256 - n);
}

// Whether text and its terminating zero fit capacity bytes.
bool Fits(const std::string& text, int32_t capacity) {
    // The sign is tested first, as a negative capacity would become a huge size_t. The strict
    // comparison leaves room for the zero: 7 characters need a capacity of 8.
    return capacity > 0 && text.size() < static_cast<size_t>(capacity);
}

// Does not check the room itself; Fits must have accepted the same text and capacity before.
void PutText(char* to, const std::string& text) {
    std::memcpy(to, text.data(), text.size());
    to[text.size()] = '\0';
}

// One entry into the caller's buffers (each may be null: not wanted), all
// or, when a buffer is too small, nothing.
int32_t WriteEntry(QuorvaneGallery* g, const quorvane::GalleryEntryInfo& e, char* id, int32_t idCapacity, char* finger,
                   int32_t fingerCapacity, int32_t* hasFinger, int32_t* quality) {
    // An entry without a finger label gives an empty string here; hasFinger is what tells it from
    // an entry whose label is empty.
    const std::string label = e.finger.value_or(std::string());
    // Both sizes are checked before the first write, which keeps the all-or-nothing promise. The
    // message names the capacity needed, so the caller can retry with a larger buffer.
    if (id && !Fits(e.id, idCapacity))
        return Invalid(g, "the id of this entry takes " + std::to_string(e.id.size() + 1) +
                              " bytes with its zero; id_capacity is " + std::to_string(idCapacity));
    if (finger && !Fits(label, fingerCapacity))
        return Invalid(g, "the finger label of '" + e.id + "' takes " + std::to_string(label.size() + 1) +
                              " bytes with its zero; finger_capacity is " + std::to_string(fingerCapacity));
    if (id) PutText(id, e.id);
    if (finger) PutText(finger, label);
    if (hasFinger) *hasFinger = e.finger ? 1 : 0;
    if (quality) *quality = e.quality;
    return STATUS_OK;
}

// Writes best.size() results without knowing how many the caller has room for, so the search must
// return no more than k candidates. For k = 0 results may be null, and the loop must then not run.
int32_t Results(const std::vector<quorvane::GalleryCandidate>& best, QuorvaneCandidate* results, int32_t* found) {
    for (size_t q = 0; q < best.size(); ++q) {
        QuorvaneCandidate& c = results[q];
        c.score = best[q].score;
        c.has_finger = best[q].finger ? 1 : 0;
        Copy(c.id, best[q].id);
        Copy(c.finger, best[q].finger.value_or(std::string()));
    }
    *found = static_cast<int32_t>(best.size());
    return STATUS_OK;
}

}  // namespace

extern "C" {

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GalleryOpen(const char* path, int32_t flags, QuorvaneGallery** gallery) {
    if (!gallery) return STATUS_INVALID_PARAM;
    *gallery = nullptr;
    // Cleared before the arguments are checked, so that after a success this thread reads an empty
    // message and not that of an older failure.
    openError.clear();
    std::string file;
    // The flags are checked as a range, which relies on the three constants being consecutive with
    // READ lowest and CREATE highest.
    if (!Text(path, 4096, file) || flags < QUORVANE_GALLERY_READ || flags > QUORVANE_GALLERY_CREATE) {
        openError = "a gallery path (at most 4096 bytes) and flags QUORVANE_GALLERY_READ, _WRITE or _CREATE are needed";
        return STATUS_INVALID_PARAM;
    }
    try {
        // Owned by the unique_ptr until release() hands it to the caller, so a failed open or an
        // exception frees the handle and *gallery stays null.
        auto handle = std::make_unique<QuorvaneGallery>();
        // After the range check above, a flag that is neither READ nor WRITE can only be CREATE.
        const auto access = flags == QUORVANE_GALLERY_READ    ? quorvane::Gallery::Access::kRead
                            : flags == QUORVANE_GALLERY_WRITE ? quorvane::Gallery::Access::kWrite
                                                              : quorvane::Gallery::Access::kCreate;
        GalleryFailure f;
        handle->gallery = quorvane::Gallery::Open(file, access, f);
        if (!handle->gallery) {
            openError = f.message;
            return StatusOf(f);
        }
        *gallery = handle.release();
        return STATUS_OK;
    } catch (const std::bad_alloc&) {
        openError = "out of memory";
        return QUORVANE_STATUS_NO_MEMORY;
    }
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GalleryAdd(QuorvaneGallery* gallery, const char* id,
                                                      const uint8_t* template_in, int32_t size, const char* finger,
                                                      int32_t replace) {
    if (!gallery) return STATUS_INVALID_PARAM;
    // Taken before the arguments are checked, because a refusal already writes lastError.
    const std::lock_guard<std::mutex> hold(gallery->lock);
    std::string entry, label;
    if (!Text(id, quorvane::kMaxGalleryIdBytes, entry)) return Invalid(gallery, "the id must be 1..255 bytes");
    // A null finger is allowed and means no label; only a label that is given has to pass the
    // length check.
    if (finger && !Text(finger, quorvane::kMaxGalleryLabelBytes, label))
        return Invalid(gallery, "the finger label must be at most 255 bytes");
    // The template's length is known only from size, so anything but the two exact lengths is
    // refused before Add reads the bytes.
    if (!template_in || (size != 370 && size != 512))
        return Invalid(gallery, "a template (512 bytes) or a record (370 bytes) is needed");
    try {
        GalleryFailure f;
        // Null and empty labels stay distinct: null becomes nullopt, while "" becomes a label of
        // length zero.
        const bool ok = gallery->gallery->Add(entry, template_in, static_cast<size_t>(size),
                                              finger ? std::optional<std::string>(label) : std::nullopt, replace != 0, f);
        return Outcome(gallery, ok, f);
    } catch (const std::bad_alloc&) {
        gallery->lastError = "out of memory";
        return QUORVANE_STATUS_NO_MEMORY;
    }
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GalleryRemove(QuorvaneGallery* gallery, const char* id) {
    if (!gallery) return STATUS_INVALID_PARAM;
    const std::lock_guard<std::mutex> hold(gallery->lock);
    std::string entry;
    if (!Text(id, quorvane::kMaxGalleryIdBytes, entry)) return Invalid(gallery, "the id must be 1..255 bytes");
    try {
        GalleryFailure f;
        // Outcome takes f by reference and reads it only once Remove has returned, so it sees the
        // message Remove filled in, whatever the order in which the arguments are evaluated.
        return Outcome(gallery, gallery->gallery->Remove(entry, f), f);
    } catch (const std::bad_alloc&) {
        gallery->lastError = "out of memory";
        return QUORVANE_STATUS_NO_MEMORY;
    }
}

// A number too large for int32_t is reported as 2147483647 instead of wrapping to a negative one.
// On failure *count is left as it was.
QUORVANE_API int32_t QUORVANE_CALL Quorvane_GalleryCount(QuorvaneGallery* gallery, int32_t* count) {
    if (!gallery || !count) return STATUS_INVALID_PARAM;
    const std::lock_guard<std::mutex> hold(gallery->lock);
    try {
        GalleryFailure f;
        size_t n = 0;
        if (!gallery->gallery->Count(n, f)) return Outcome(gallery, false, f);
        *count = n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n);
        return STATUS_OK;
    } catch (const std::bad_alloc&) {
        gallery->lastError = "out of memory";
        return QUORVANE_STATUS_NO_MEMORY;
    }
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GalleryEntry(QuorvaneGallery* gallery, int32_t index, char* id,
                                                        int32_t id_capacity, char* finger, int32_t finger_capacity,
                                                        int32_t* has_finger, int32_t* quality) {
    if (!gallery) return STATUS_INVALID_PARAM;
    const std::lock_guard<std::mutex> hold(gallery->lock);
    // The id buffer is required here although WriteEntry would accept null; finger, has_finger and
    // quality may each be null. A negative index must be refused before the cast to size_t below.
    if (!id || index < 0) return Invalid(gallery, "an index of 0 or more and a buffer for the id are needed");
    try {
        quorvane::GalleryEntryInfo e;
        // EntryAt only answers yes or no and fills no GalleryFailure, so the message is composed
        // here.
        if (!gallery->gallery->EntryAt(static_cast<size_t>(index), e)) {
            gallery->lastError = "no entry at index " + std::to_string(index) + " (fewer entries when last counted)";
            return QUORVANE_STATUS_NOT_FOUND;
        }
        return WriteEntry(gallery, e, id, id_capacity, finger, finger_capacity, has_finger, quality);
    } catch (const std::bad_alloc&) {
        gallery->lastError = "out of memory";
        return QUORVANE_STATUS_NO_MEMORY;
    }
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GalleryFind(QuorvaneGallery* gallery, const char* id, char* finger,
                                                       int32_t finger_capacity, int32_t* has_finger, int32_t* quality) {
    if (!gallery) return STATUS_INVALID_PARAM;
    const std::lock_guard<std::mutex> hold(gallery->lock);
    std::string key;
    if (!Text(id, quorvane::kMaxGalleryIdBytes, key)) return Invalid(gallery, "the id must be 1..255 bytes");
    try {
        GalleryFailure f;
        quorvane::GalleryEntryInfo e;
        if (!gallery->gallery->Lookup(key, e, f)) return Outcome(gallery, false, f);
        // The caller already has the id, so none is written back: a null id buffer makes
        // WriteEntry skip it and its capacity of 0.
        return WriteEntry(gallery, e, nullptr, 0, finger, finger_capacity, has_finger, quality);
    } catch (const std::bad_alloc&) {
        gallery->lastError = "out of memory";
        return QUORVANE_STATUS_NO_MEMORY;
    }
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GalleryIdentify(QuorvaneGallery* gallery, const uint8_t* probe, int32_t size,
                                                           int32_t k, int32_t level, QuorvaneCandidate* results,
                                                           int32_t* found) {
    // A null found is refused before the lock and leaves no message, unlike the checks below.
    if (!gallery || !found) return STATUS_INVALID_PARAM;
    const std::lock_guard<std::mutex> hold(gallery->lock);
    if (!probe || (size != 370 && size != 512)) return Invalid(gallery, "the probe must be a template (512 bytes) or a record (370 bytes)");
    // With k = 0 no result is written, so results may be null.
    if (k < 0 || (k > 0 && !results)) return Invalid(gallery, "k must be 0 or more, with room for k results");
    if (level < 0 || level > 5) return Invalid(gallery, "the level must be 1..5, or 0 for none");
    try {
        GalleryFailure f;
        std::vector<quorvane::GalleryCandidate> best;
        if (!gallery->gallery->Identify(probe, static_cast<size_t>(size), static_cast<size_t>(k), level, best, f))
            return Outcome(gallery, false, f);
        return Results(best, results, found);
    } catch (const std::bad_alloc&) {
        gallery->lastError = "out of memory";
        return QUORVANE_STATUS_NO_MEMORY;
    }
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GalleryIdentifyImage(QuorvaneGallery* gallery, const uint8_t* image,
                                                                int32_t width, int32_t height, int32_t k, int32_t level,
                                                                QuorvaneCandidate* results, int32_t* found) {
    // A null image is refused here without a message, whereas Quorvane_GalleryIdentify reports a
    // null probe through lastError. Width and height are passed on unchecked to IdentifyImage.
    if (!gallery || !found || !image) return STATUS_INVALID_PARAM;
    const std::lock_guard<std::mutex> hold(gallery->lock);
    if (k < 0 || (k > 0 && !results)) return Invalid(gallery, "k must be 0 or more, with room for k results");
    if (level < 0 || level > 5) return Invalid(gallery, "the level must be 1..5, or 0 for none");
    try {
        GalleryFailure f;
        std::vector<quorvane::GalleryCandidate> best;
        if (!gallery->gallery->IdentifyImage(image, width, height, static_cast<size_t>(k), level, best, f)) {
            // Too few minutiae is recognised by the wording of the message alone, so this text
            // must change together with the one in Gallery. Otherwise the call falls through to
            // the status that StatusOf gives for the error.
            if (f.message.find("fewer than 6 minutiae") != std::string::npos) {
                gallery->lastError = f.message;
                return QUORVANE_STATUS_NO_FEATURES;
            }
            return Outcome(gallery, false, f);
        }
        return Results(best, results, found);
    } catch (const std::bad_alloc&) {
        gallery->lastError = "out of memory";
        return QUORVANE_STATUS_NO_MEMORY;
    }
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GalleryLastError(const QuorvaneGallery* gallery, char* buffer,
                                                            int32_t capacity) {
    if (!buffer || capacity < 1) return STATUS_INVALID_PARAM;
    // Starts without a mutex, as a null handle selects openError, which belongs to this thread and
    // needs no lock.
    std::unique_lock<std::mutex> hold;
    if (gallery) hold = std::unique_lock<std::mutex>(gallery->lock);
    // A reference and not a copy, so the lock has to stay held until the memcpy below is done.
    const std::string& message = gallery ? gallery->lastError : openError;
    // Longer messages are cut silently and still give STATUS_OK: with capacity 8, 7 bytes and the
    // zero are written; with capacity 1, only the zero.
    const size_t n = message.size() < static_cast<size_t>(capacity - 1) ? message.size() : static_cast<size_t>(capacity - 1);
    std::memcpy(buffer, message.data(), n);
    buffer[n] = '\0';
    return STATUS_OK;
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GallerySetThreads(QuorvaneGallery* gallery, int32_t threads) {
    if (!gallery) return STATUS_INVALID_PARAM;
    const std::lock_guard<std::mutex> hold(gallery->lock);
    if (threads < 0) return Invalid(gallery, "the thread count must be 0 (one per core) or more");
    // The cast is sound only after the negative check above; -1 would become the largest unsigned
    // value.
    gallery->gallery->Settings().threads = static_cast<unsigned>(threads);
    return STATUS_OK;
}

// Takes no lock, since the mutex is destroyed with the handle: no other call may be running on the
// handle or follow. Closing null does nothing.
QUORVANE_API void QUORVANE_CALL Quorvane_GalleryClose(QuorvaneGallery* gallery) { delete gallery; }

}  // extern "C"
#endif
