// SPDX-License-Identifier: Apache-2.0
// quorvane::Gallery on its file: entries persist with their id, label,
// template, quality and time; identification ranks by the scores of
// MatchRecords(entry, probe), ties by id; bad input and files of other kinds
// are refused with a clear failure and change nothing.
#include <gtest/gtest.h>

#if QUORVANE_HAVE_GALLERY
#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/template_header.h"
#include "gallery_fixture.h"
#include "gallery_store/gallery.h"
#include "support/synthetic_records.h"

namespace quorvane {
namespace {

using namespace gallerytest;

// Adds entries in one gallery object and reads them through a second one, so what is checked has
// been through the file. They go in as carol, alice, bob and must come back sorted by id.
TEST(Gallery, EntriesPersistInIdOrderWithLabelQualityAndTime) {
    TempDir dir;
    const std::string file = dir.File("g.db");
    // Whole seconds, rounded down and taken before the first Add, so an entry added within the
    // same second still satisfies the lower bound below.
    const int64_t before = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    {
        // The inner scope ends this gallery before the file is opened again for reading.
        auto g = OpenOrFail(file, Gallery::Access::kCreate);
        ASSERT_TRUE(g);
        GalleryFailure f;
        const Bytes carol = TemplateOf(RecordOf(3, 44));
        ASSERT_TRUE(g->Add("carol", carol.data(), carol.size(), std::string("left thumb"), false, f)) << f.message;
        const Bytes alice = RecordOf(1, 20);  // a record: made into a template
        ASSERT_TRUE(g->Add("alice", alice.data(), alice.size(), std::nullopt, false, f)) << f.message;
        const Bytes bob = TemplateOf(RecordOf(2, 30));
        ASSERT_TRUE(g->Add("bob", bob.data(), bob.size(), std::string("right index"), false, f)) << f.message;
        size_t n = 0;
        ASSERT_TRUE(g->Count(n, f));
        EXPECT_EQ(n, 3u);
    }
    auto g = OpenOrFail(file, Gallery::Access::kRead);
    ASSERT_TRUE(g);
    std::vector<GalleryEntryInfo> list;
    GalleryFailure f;
    ASSERT_TRUE(g->List(list, f));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, "alice");
    // An entry added without a label has none when read back, as distinct from an empty one.
    EXPECT_FALSE(list[0].finger);
    // The quality is not passed to Add; it follows from the number of minutiae, here the 20 of
    // alice's record.
    EXPECT_EQ(list[0].quality, QualityOfCount(20));
    EXPECT_EQ(list[1].id, "bob");
    EXPECT_EQ(list[1].finger.value_or(""), "right index");
    EXPECT_EQ(list[2].id, "carol");
    EXPECT_EQ(list[2].quality, QualityOfCount(44));
    for (const GalleryEntryInfo& e : list) {
        EXPECT_GE(e.added, before);
        // The 60 seconds leave room for a slow machine.
        EXPECT_LE(e.added, before + 60);
    }
    // Writing through a gallery opened for reading changes nothing.
    const Bytes dave = TemplateOf(RecordOf(4, 30));
    EXPECT_FALSE(g->Add("dave", dave.data(), dave.size(), std::nullopt, false, f));
    EXPECT_EQ(f.error, GalleryError::kReadOnly);
    EXPECT_FALSE(g->Remove("alice", f));
    EXPECT_EQ(f.error, GalleryError::kReadOnly);
}

// Checks Identify against a plain ranking worked out here: every stored template is scored against
// the probe, sorted, filtered by level and cut to k. Both sides must agree on ids, scores and
// order for each pair of k and level.
TEST(Gallery, IdentifyRanksByMatchScoresTiesByIdOnlyAboveTheLevel) {
    TempDir dir;
    auto g = OpenOrFail(dir.File("g.db"), Gallery::Access::kCreate);
    ASSERT_TRUE(g);
    const MinutiaList finger = synthetic::Finger(99, 40);
    const synthetic::Record probeRecord = synthetic::Encode(finger);
    const Bytes probe(probeRecord.begin(), probeRecord.end());
    std::map<std::string, Bytes> stored;
    synthetic::Rng rng(4);
    std::vector<GalleryNewEntry> entries;
    for (int i = 0; i < 300; ++i) {
        Bytes record;
        // One entry in ten, 30 in all, is a turned and disturbed impression of the probe's own
        // finger, losing up to half of its minutiae. The other 270 are unrelated records with any
        // allowed count from 6 to 60, so the scores spread widely.
        if (i % 10 == 0) {
            synthetic::ImpressionChange c;
            c.rotation = rng.Range(-10, 10);
            c.jitter = 2;
            c.dropPercent = rng.Range(0, 50);
            c.extra = rng.Range(0, 10);
            const synthetic::Record r = synthetic::Encode(synthetic::Impression(finger, static_cast<uint64_t>(i), c));
            record.assign(r.begin(), r.end());
        } else {
            record = RecordOf(static_cast<uint64_t>(i) + 1000, rng.Range(6, 60));
        }
        // Ids in an order unlike the insertion order; pairs of copies tie.
        std::string id = std::to_string((i * 37) % 300);
        // 37 and 300 share no factor, so the 300 values of i give 300 different numbers; i = 1
        // gives p37 and i = 9 gives p33, since 333 % 300 = 33.
        id.insert(0, 1, 'p');
        entries.push_back(GalleryNewEntry{id, TemplateOf(record), std::nullopt});
        stored[id] = entries.back().bytes;
        // The six multiples of 50 are also multiples of 10, so the copies are of impressions of
        // the probe's finger. Equal bytes give equal scores, and only the id can then order each
        // pair.
        if (i % 50 == 0) {
            // The new entry, with its own copy of the bytes, is complete before push_back runs, so
            // growth of the vector cannot invalidate what it was copied from.
            entries.push_back(GalleryNewEntry{id + "-copy", entries.back().bytes, std::string("copy")});
            stored[id + "-copy"] = entries.back().bytes;
        }
    }
    GalleryFailure f;
    size_t progressed = 0;
    ASSERT_TRUE(g->AddAll(entries, false, f, [&](size_t n) { progressed = n; })) << f.message;
    // The callback keeps the last number reported, which must be the whole batch: 300 entries and
    // 6 copies.
    EXPECT_EQ(progressed, entries.size());

    struct Want {
        int32_t score;
        std::string id;
    };
    std::vector<Want> want;
    for (const auto& [id, t] : stored) want.push_back(Want{Score(t, probe), id});
    // Ids are unique, so this order leaves no ties and the result of std::sort is fully
    // determined. Ids compare as text, not as numbers: p10 comes before p2, and p0 before p0-copy.
    std::sort(want.begin(), want.end(), [](const Want& a, const Want& b) { return a.score != b.score ? a.score > b.score : a.id < b.id; });
    // 1000 is more than the 306 entries, so there the level alone limits the result; the smaller
    // values also test the cut at k.
    for (const size_t k : {size_t{1}, size_t{5}, size_t{40}, size_t{1000}}) {
        for (const int32_t level : {0, 1, 3, 5}) {
            std::vector<GalleryCandidate> best;
            ASSERT_TRUE(g->Identify(probe.data(), probe.size(), k, level, best, f)) << f.message;
            std::vector<Want> expected;
            for (const Want& w : want)
                if (w.score >= Gallery::LevelThreshold(level) && expected.size() < k) expected.push_back(w);
            // Has to be fatal, because the loop below indexes both lists by the length of one.
            ASSERT_EQ(best.size(), expected.size()) << "k " << k << " level " << level;
            for (size_t q = 0; q < best.size(); ++q) {
                EXPECT_EQ(best[q].id, expected[q].id) << q;
                EXPECT_EQ(best[q].score, expected[q].score) << q;
            }
        }
    }
    // The template as probe scores the same as its record part.
    const Bytes probeTemplate = TemplateOf(probe);
    std::vector<GalleryCandidate> a, b;
    ASSERT_TRUE(g->Identify(probe.data(), probe.size(), 10, 0, a, f));
    ASSERT_TRUE(g->Identify(probeTemplate.data(), probeTemplate.size(), 10, 0, b, f));
    ASSERT_EQ(a.size(), b.size());
    for (size_t q = 0; q < a.size(); ++q) {
        EXPECT_EQ(a[q].id, b[q].id);
        EXPECT_EQ(a[q].score, b[q].score);
        // Only the copies were stored with a label, so a label on any other id would mean that
        // labels and entries had been mixed up.
        EXPECT_EQ(a[q].finger.has_value(), a[q].id.find("-copy") != std::string::npos);
    }
}

// Follows one id through adding, refusal, replacement and removal. The score against the first
// template tells which template is stored at each point.
TEST(Gallery, ExistingIdsAreRefusedUnlessReplacedAndRemovalFindsOnlyWhatIsThere) {
    TempDir dir;
    auto g = OpenOrFail(dir.File("g.db"), Gallery::Access::kCreate);
    ASSERT_TRUE(g);
    const Bytes first = TemplateOf(RecordOf(10, 30)), second = TemplateOf(RecordOf(11, 30));
    GalleryFailure f;
    ASSERT_TRUE(g->Add("x", first.data(), first.size(), std::nullopt, false, f));
    // The flag before the failure argument allows replacing; with false an id already there is an
    // error.
    EXPECT_FALSE(g->Add("x", second.data(), second.size(), std::nullopt, false, f));
    EXPECT_EQ(f.error, GalleryError::kExists);
    EXPECT_NE(f.message.find("'x' exists"), std::string::npos) << f.message;
    std::vector<GalleryCandidate> best;
    ASSERT_TRUE(g->Identify(first.data(), first.size(), 1, 0, best, f));
    ASSERT_EQ(best.size(), 1u);
    // The score is still that of the first template against itself, so the refused Add did not
    // alter the entry.
    EXPECT_EQ(best[0].score, Score(first, first));
    ASSERT_TRUE(g->Add("x", second.data(), second.size(), std::string("again"), true, f)) << f.message;
    ASSERT_TRUE(g->Identify(first.data(), first.size(), 1, 0, best, f));
    // The stored entry is the first argument of Score and the probe the second, the order Identify
    // is held to.
    EXPECT_EQ(best[0].score, Score(second, first));
    EXPECT_EQ(best[0].finger.value_or(""), "again");
    // A batch with one existing id writes none of its entries.
    std::vector<GalleryNewEntry> batch = {{"y", first, std::nullopt}, {"x", first, std::nullopt}};
    EXPECT_FALSE(g->AddAll(batch, false, f));
    size_t n = 0;
    ASSERT_TRUE(g->Count(n, f));
    EXPECT_EQ(n, 1u);
    EXPECT_FALSE(g->Remove("nobody", f));
    EXPECT_EQ(f.error, GalleryError::kNotFound);
    ASSERT_TRUE(g->Remove("x", f));
    ASSERT_TRUE(g->Count(n, f));
    EXPECT_EQ(n, 0u);
    // Searching an empty gallery succeeds, and it must clear the candidate left in best by the
    // earlier call.
    ASSERT_TRUE(g->Identify(first.data(), first.size(), 5, 0, best, f));
    EXPECT_TRUE(best.empty());
}

// EntryAt answers from what the reader last read and does not look at the file, so a loop over
// positions sees one consistent list even while another connection writes. Count and Lookup read
// new commits first, and after them the old positions no longer hold.
TEST(Gallery, PositionsHoldUntilTheNextReadAndLookupReadsFirst) {
    TempDir dir;
    const std::string file = dir.File("g.db");
    auto writer = OpenOrFail(file, Gallery::Access::kCreate);
    auto reader = OpenOrFail(file, Gallery::Access::kRead);
    ASSERT_TRUE(writer && reader);
    const Bytes t = TemplateOf(RecordOf(41, 33));
    GalleryFailure f;
    // Inserted out of order, so that positions are seen to follow the ids and not the insertion.
    for (const char* id : {"c", "a", "b"}) ASSERT_TRUE(writer->Add(id, t.data(), t.size(), std::nullopt, false, f));
    size_t n = 0;
    ASSERT_TRUE(reader->Count(n, f));
    ASSERT_EQ(n, 3u);
    // Another connection changes the file: the positions the count gave stay.
    ASSERT_TRUE(writer->Remove("a", f));
    ASSERT_TRUE(writer->Add("0", t.data(), t.size(), std::string("thumb"), false, f));
    ASSERT_TRUE(writer->Add("d", t.data(), t.size(), std::nullopt, false, f));
    GalleryEntryInfo e;
    std::vector<std::string> listed;
    // EntryAt returns false past the last entry, which ends the loop without a separate count.
    for (size_t q = 0; reader->EntryAt(q, e); ++q) listed.push_back(e.id);
    EXPECT_EQ(listed, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(reader->EntryAt(3, e));
    // The largest index must be refused as well; a check that added one to it would wrap round to
    // 0.
    EXPECT_FALSE(reader->EntryAt(SIZE_MAX, e));
    // A lookup reads the change first; so do counts.
    ASSERT_TRUE(reader->Lookup("0", e, f)) << f.message;
    EXPECT_EQ(e.id, "0");
    EXPECT_EQ(e.finger.value_or(""), "thumb");
    EXPECT_EQ(e.quality, QualityOfCount(33));
    // The reader listed a a moment ago, but the lookup has read the removal.
    EXPECT_FALSE(reader->Lookup("a", e, f));
    EXPECT_EQ(f.error, GalleryError::kNotFound);
    EXPECT_NE(f.message.find("'a'"), std::string::npos) << f.message;
    listed.clear();
    for (size_t q = 0; reader->EntryAt(q, e); ++q) listed.push_back(e.id);
    // The positions have moved with the read: 0 sorts before the letters and takes the first
    // place, a is gone and d is last.
    EXPECT_EQ(listed, (std::vector<std::string>{"0", "b", "c", "d"}));
}

}  // namespace
}  // namespace quorvane
#endif  // QUORVANE_HAVE_GALLERY
