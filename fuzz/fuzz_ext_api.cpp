// SPDX-License-Identifier: Apache-2.0
// The functions of quorvane_ext.h on arbitrary bytes and sizes. Byte 0
// chooses the function (and the global or the context form), bytes 1-12 give
// three 32-bit sizes or counts as the caller passes them (any value: negative,
// odd, huge), the rest are the contents. Every input buffer is a heap block of
// exactly the size the call is told, every output one of exactly its
// capacity, so that a byte read or written outside is a sanitizer report. The
// status must be one the header documents for the function; outputs stay
// untouched unless it is STATUS_OK, and then only their documented bytes
// change.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "quorvane/quorvane_ext.h"

namespace {

constexpr uint8_t kUntouched = 0xA5;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// A caller's buffer of exactly n bytes (a block of one byte for n = 0, which
// the call must not touch either).
struct Block {
    explicit Block(size_t n, const uint8_t* fill = nullptr, size_t available = 0)
        : size(n), bytes(new uint8_t[n ? n : 1]) {
        std::memset(bytes.get(), kUntouched, n ? n : 1);
        if (fill) std::memcpy(bytes.get(), fill, available < n ? available : n);
    }
    uint8_t* data() { return bytes.get(); }
    bool UntouchedFrom(size_t from) const {
        for (size_t i = from; i < (size ? size : 1); ++i)
            if (bytes[i] != kUntouched) return false;
        return true;
    }
    size_t size;
    std::unique_ptr<uint8_t[]> bytes;
};

int32_t Int32At(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// A size for a record argument: mostly the valid ones, sometimes anything.
int32_t RecordSize(int32_t raw) {
    switch (raw & 7) {
        case 0: case 1: case 2: return 370;
        case 3: case 4: case 5: return 512;
        default: return raw >> 3;
    }
}

// A buffer length the library will look at for a size the call is given.
size_t Held(int32_t size) { return size > 0 && size <= 4096 ? static_cast<size_t>(size) : 0; }

QuorvaneContext* Context() {
    static QuorvaneContext* const context = Quorvane_NewContext();
    return context;
}

bool OneOf(int32_t status, std::initializer_list<int32_t> allowed) {
    for (int32_t a : allowed)
        if (status == a) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 13) return 0;
    const uint8_t choice = data[0];
    const int32_t a = Int32At(data + 1), b = Int32At(data + 5), c = Int32At(data + 9);
    const uint8_t* rest = data + 13;
    const size_t restSize = size - 13;
    const bool inContext = choice & 0x80;
    Check(Context() != nullptr);

    switch (choice % 8) {
        case 0: {  // extraction: a x b image (sizes folded towards those accepted), capacity c
            int32_t w = a, h = b;
            if ((a & 3) == 0) w = 152, h = 200;
            else if ((a & 3) == 1) w = 4 + (a >> 2 & 255), h = 4 + (b & 255);
            const size_t pixels = w > 0 && h > 0 && w <= 512 && h <= 800 ? static_cast<size_t>(w) * static_cast<size_t>(h) : 0;
            // The image repeats the contents to its size.
            Block image(pixels);
            for (size_t i = 0; i < pixels && restSize > 0; ++i) image.bytes[i] = rest[i % restSize];
            const int32_t capacity = (c & 1) ? 370 + (c >> 1 & 63) : c >> 1;
            Block record(Held(capacity));
            const int32_t status =
                inContext ? Quorvane_ContextExtractRecord(Context(), pixels ? image.data() : nullptr, w, h,
                                                         Held(capacity) ? record.data() : nullptr, capacity)
                          : Quorvane_ExtractRecord(pixels ? image.data() : nullptr, w, h,
                                                   Held(capacity) ? record.data() : nullptr, capacity);
            Check(OneOf(status, {STATUS_OK, QUORVANE_STATUS_NO_FEATURES, STATUS_INVALID_PARAM}));
            if (status == STATUS_OK) {
                Check(capacity >= 370 && record.UntouchedFrom(370));
                Check(Quorvane_GetQuality(record.data()) > 0);
            } else {
                Check(record.UntouchedFrom(0));
            }
            break;
        }
        case 1: {  // one record into a template
            const int32_t rs = RecordSize(a), capacity = (b & 1) ? 512 : b >> 1;
            Block record(Held(rs), rest, restSize), out(Held(capacity));
            const int32_t status =
                inContext ? Quorvane_ContextMakeTemplate(Context(), Held(rs) ? record.data() : nullptr, rs,
                                                        Held(capacity) ? out.data() : nullptr, capacity)
                          : Quorvane_MakeTemplate(Held(rs) ? record.data() : nullptr, rs,
                                                  Held(capacity) ? out.data() : nullptr, capacity);
            Check(OneOf(status, {STATUS_OK, STATUS_INVALID_PARAM}));
            if (status == STATUS_OK) {
                Check(out.UntouchedFrom(512) && std::memcmp(out.data(), record.data(), 3) == 0);
                int32_t score = -1;
                Check(Quorvane_ScoreTemplates(out.data(), 512, record.data(), rs, &score) == STATUS_OK);
            } else {
                Check(out.UntouchedFrom(0));
            }
            break;
        }
        case 2: {  // three records consolidated
            const int32_t rs = RecordSize(a), capacity = (b & 1) ? 512 : b >> 1;
            const size_t each = Held(rs);
            Block r1(each, rest, restSize);
            Block r2(each, restSize > each ? rest + each : nullptr, restSize > each ? restSize - each : 0);
            Block r3(each, restSize > 2 * each ? rest + 2 * each : nullptr, restSize > 2 * each ? restSize - 2 * each : 0);
            const std::vector<uint8_t> before1(r1.data(), r1.data() + each);
            Block out(Held(capacity));
            uint8_t* o = Held(capacity) ? out.data() : nullptr;
            const int32_t status =
                inContext ? Quorvane_ContextConsolidateRecords(Context(), each ? r1.data() : nullptr, r2.data(),
                                                              r3.data(), rs, o, capacity)
                          : Quorvane_ConsolidateRecords(each ? r1.data() : nullptr, r2.data(), r3.data(), rs, o,
                                                        capacity);
            Check(OneOf(status, {STATUS_OK, STATUS_ENROLL_FAILED, STATUS_INVALID_PARAM}));
            Check(each == 0 || std::memcmp(before1.data(), r1.data(), each) == 0);
            if (status == STATUS_OK) Check(out.UntouchedFrom(512) && Quorvane_GetQuality(out.data()) > 0);
            else Check(out.UntouchedFrom(0));
            break;
        }
        case 3: {  // a score
            const int32_t rs = RecordSize(a), ps = RecordSize(b);
            const size_t rh = Held(rs), ph = Held(ps);
            Block reference(rh, rest, restSize);
            Block probe(ph, restSize > rh ? rest + rh : nullptr, restSize > rh ? restSize - rh : 0);
            Block score((c & 1) ? 4 : 0);
            int32_t* s = (c & 1) ? reinterpret_cast<int32_t*>(score.data()) : nullptr;
            const int32_t status =
                inContext ? Quorvane_ContextScoreTemplates(Context(), rh ? reference.data() : nullptr, rs,
                                                          ph ? probe.data() : nullptr, ps, s)
                          : Quorvane_ScoreTemplates(rh ? reference.data() : nullptr, rs, ph ? probe.data() : nullptr,
                                                    ps, s);
            Check(OneOf(status, {STATUS_OK, STATUS_INVALID_PARAM}));
            if (status == STATUS_OK) {
                int32_t v;
                std::memcpy(&v, score.data(), 4);
                Check(v >= 0 && v <= QUORVANE_MAX_SCORE);
                // The context keeps sides prepared between inputs; the global
                // form starts afresh.
                int32_t fresh = -1;
                if (inContext) {
                    Check(Quorvane_ScoreTemplates(reference.data(), rs, probe.data(), ps, &fresh) == STATUS_OK &&
                          fresh == v);
                    // The same pair again (the reference kept), then the probe
                    // against itself and again against the reference (the
                    // probe kept and then prepared).
                    int32_t again = -1, self = -1, back = -1, want = -1;
                    Check(Quorvane_ContextScoreTemplates(Context(), reference.data(), rs, probe.data(), ps, &again) ==
                              STATUS_OK && again == v);
                    Check(Quorvane_ContextScoreTemplates(Context(), probe.data(), ps, probe.data(), ps, &self) ==
                          STATUS_OK);
                    Check(Quorvane_ScoreTemplates(probe.data(), ps, probe.data(), ps, &want) == STATUS_OK && want == self);
                    Check(Quorvane_ContextScoreTemplates(Context(), reference.data(), rs, probe.data(), ps, &back) ==
                              STATUS_OK && back == v);
                }
                if (rs == 512 && ps == 512)
                    Check(Quorvane_MatchTemplate(reference.data(), probe.data(), 3) ==
                          (v >= 170 ? STATUS_OK : STATUS_NOT_MATCHED));
            } else {
                Check(score.UntouchedFrom(0));
            }
            break;
        }
        case 4: {  // one-to-many: the probe first, then count entries of stride bytes
            const int32_t ps = RecordSize(a);
            const int32_t count = (b & 1) ? (b >> 1 & 15) : b >> 1;
            const int32_t stride = (c & 1) ? 370 + (c >> 1 & 255) : c >> 1;
            const int32_t threads = (c >> 9 & 1) ? (c >> 10 & 3) : c >> 10;
            const size_t ph = Held(ps);
            Block probe(ph, rest, restSize);
            const bool sane = count > 0 && count <= 16 && stride >= 370 && stride <= 4096;
            const size_t galleryBytes = sane ? static_cast<size_t>(count - 1) * static_cast<size_t>(stride) + 370 : 0;
            Block gallery(galleryBytes, restSize > ph ? rest + ph : nullptr, restSize > ph ? restSize - ph : 0);
            Block scores(sane ? static_cast<size_t>(count) * 4 : 0);
            const int32_t status = Quorvane_ScoreGallery(ph ? probe.data() : nullptr, ps,
                                                         galleryBytes ? gallery.data() : nullptr, count, stride,
                                                         threads, sane ? reinterpret_cast<int32_t*>(scores.data()) : nullptr);
            Check(OneOf(status, {STATUS_OK, STATUS_INVALID_PARAM}));
            if (status == STATUS_OK && sane) {
                for (int32_t i = 0; i < count; ++i) {
                    int32_t v, want = -1;
                    std::memcpy(&v, scores.data() + 4 * i, 4);
                    if (Quorvane_ScoreTemplates(gallery.data() + static_cast<size_t>(i) * static_cast<size_t>(stride),
                                                370, probe.data(), ps, &want) != STATUS_OK)
                        want = -1;
                    Check(v == want);
                }
            } else {
                Check(scores.UntouchedFrom(0));
            }
            break;
        }
        case 5: {  // quality with a size
            const int32_t ts = RecordSize(a);
            Block t(Held(ts), rest, restSize);
            Block q((b & 1) ? 4 : 0);
            const int32_t status = Quorvane_GetQualityEx(Held(ts) ? t.data() : nullptr, ts,
                                                         (b & 1) ? reinterpret_cast<int32_t*>(q.data()) : nullptr);
            Check(OneOf(status, {STATUS_OK, STATUS_INVALID_PARAM}));
            if (status == STATUS_OK) {
                int32_t v;
                std::memcpy(&v, q.data(), 4);
                Check(v == Quorvane_GetQuality(t.data()));
            } else {
                Check(q.UntouchedFrom(0));
            }
            break;
        }
        case 6: {  // version string into a buffer of any capacity; texts of any status
            const int32_t capacity = (a & 1) ? (a >> 1 & 127) : a >> 1;
            Block buffer(Held(capacity));
            const int32_t status =
                Quorvane_GetSDKVersionEx(Held(capacity) ? reinterpret_cast<char*>(buffer.data()) : nullptr, capacity);
            Check(OneOf(status, {STATUS_OK, STATUS_INVALID_PARAM}));
            if (status == STATUS_OK) Check(capacity >= 39 && buffer.UntouchedFrom(capacity < 64 ? static_cast<size_t>(capacity) : 64));
            else Check(buffer.UntouchedFrom(0));
            const char* text = Quorvane_StatusText(b);
            Check(text != nullptr && std::strlen(text) > 0);
            break;
        }
        default: {  // sizes refused before any byte is looked at
            const int32_t capacity = a < 0 ? a : -1 - (a & 0xFFFF);
            Block record(370, rest, restSize), image(152 * 200, rest, restSize), out(1);
            Check(Quorvane_MakeTemplate(record.data(), 370, out.data(), capacity) == STATUS_INVALID_PARAM);
            Check(Quorvane_ExtractRecord(image.data(), 152, 200, out.data(), capacity) == STATUS_INVALID_PARAM);
            Check(out.UntouchedFrom(0));
            break;
        }
    }
    return 0;
}
