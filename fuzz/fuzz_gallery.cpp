// SPDX-License-Identifier: Apache-2.0
// The gallery's import of entries from arbitrary bytes, into a gallery held
// in memory. The input is a list of entries, each: a length byte and that
// many bytes of id, a byte choosing the size of the template bytes (a
// template's 512, a record's 370, or the byte's own value), then the bytes
// (zero beyond the input's end). The entries are added one by one (some with
// replace, some with a finger label) and once more all in one transaction.
// Whatever is accepted must be listed, counted, found by position and by id
// again (and nothing else found): identify
// gives every entry's score against a probe as MatchRecords does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#if QUORVANE_HAVE_GALLERY
#include "core/work_area.h"
#include "gallery_store/gallery.h"
#include "match/matcher.h"

using namespace quorvane;

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::vector<uint8_t> Bytes(size_t n) {
        std::vector<uint8_t> out(n, 0);
        for (size_t i = 0; i < n && at < size; ++i) out[i] = data[at++];
        return out;
    }
    bool Done() const { return at >= size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static WorkArea* const area = new WorkArea;
    GalleryFailure f;
    auto g = Gallery::Open(":memory:", Gallery::Access::kCreate, f);
    Check(g != nullptr);
    g->Settings().threads = 1;
    Reader in{data, size};
    std::vector<GalleryNewEntry> all;
    std::map<std::string, std::vector<uint8_t>> accepted;  // id -> its record part
    for (int n = 0; n < 24 && !in.Done(); ++n) {
        GalleryNewEntry e;
        const uint8_t idLength = in.Byte();
        const std::vector<uint8_t> id = in.Bytes(idLength);
        e.id.assign(id.begin(), id.end());
        const uint8_t choice = in.Byte();
        const size_t bytes = (choice & 3) == 0 ? 512 : (choice & 3) == 1 ? 370 : choice;
        e.bytes = in.Bytes(bytes);
        if (choice & 4) e.finger = std::string(e.id.rbegin(), e.id.rend());
        const bool replace = (choice & 8) != 0;
        const bool existed = accepted.count(e.id) != 0;
        if (g->Add(e.id, e.bytes.data(), e.bytes.size(), e.finger, replace, f)) {
            Check(!existed || replace);
            accepted[e.id] = std::vector<uint8_t>(e.bytes.begin(), e.bytes.begin() + static_cast<std::ptrdiff_t>(kRecordSize));
        } else {
            Check(!f.message.empty());
            Check(f.error == GalleryError::kInvalid || f.error == GalleryError::kExists);
        }
        all.push_back(std::move(e));
    }
    size_t count = 0;
    Check(g->Count(count, f) && count == accepted.size());
    std::vector<GalleryEntryInfo> listed;
    Check(g->List(listed, f) && listed.size() == accepted.size());
    for (const GalleryEntryInfo& e : listed) Check(accepted.count(e.id) == 1);
    // By position, the listing; by id, every accepted entry and nothing else.
    GalleryEntryInfo one;
    for (size_t q = 0; q < listed.size(); ++q)
        Check(g->EntryAt(q, one) && one.id == listed[q].id && one.finger == listed[q].finger &&
              one.quality == listed[q].quality);
    Check(!g->EntryAt(listed.size(), one));
    for (const GalleryNewEntry& e : all) {
        const bool present = accepted.count(e.id) == 1;
        Check(g->Lookup(e.id, one, f) == present && (present ? one.id == e.id : f.error == GalleryError::kNotFound));
    }

    // Every accepted entry scores against the first as MatchRecords does.
    if (!accepted.empty()) {
        const std::vector<uint8_t>& probe = accepted.begin()->second;
        std::vector<GalleryCandidate> best;
        Check(g->Identify(probe.data(), probe.size(), accepted.size(), 0, best, f));
        Check(best.size() == accepted.size());
        for (size_t q = 0; q < best.size(); ++q) {
            int32_t expected = -1;
            MatchRecords(*area, accepted[best[q].id].data(), probe.data(), &expected);
            Check(best[q].score == expected);
            if (q > 0) Check(best[q - 1].score > best[q].score || (best[q - 1].score == best[q].score && best[q - 1].id < best[q].id));
        }
    }

    // All at once with replace: every entry valid, or nothing changes.
    const bool batch = g->AddAll(all, true, f);
    size_t after = 0;
    Check(g->Count(after, f));
    if (!batch) Check(after == accepted.size());
    return 0;
}
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }
#endif
