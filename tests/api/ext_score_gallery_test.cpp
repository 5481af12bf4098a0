// SPDX-License-Identifier: Apache-2.0
// Quorvane_ScoreGallery: every entry scores as Quorvane_ScoreTemplates on
// any number of threads, whatever the stride, and entries whose header fails
// score -1; how many threads run for a gallery's size.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "api/ext_fixture.h"
#include "api/score_gallery_threads.h"
#include "quorvane/quorvane_ext.h"
#include "support/synthetic_records.h"

namespace quorvane {
namespace {

using namespace ext_test;

// A gallery of synthetic records with a few entries that fail the header and
// a few whose minutiae do not decode.
struct Gallery {
    // Entry i starts at i * stride; the bytes between one record's end and the next start are
    // filler.
    Bytes bytes;
    // The same records one by one, so that expected scores need no stride arithmetic.
    std::vector<Bytes> entries;
};

// The stride must be at least a record's 370 bytes: with less, entries would overwrite each other
// and the last copy would run past the buffer.
Gallery MakeGallery(size_t count, size_t stride, uint64_t seed) {
    Gallery g;
    synthetic::Rng rng(seed);
    const MinutiaList base = synthetic::Finger(seed, 40);
    // The filler makes the gaps visible to a wrong stride. At stride 601, entry 2 takes bytes 1202
    // to 1571 and filler follows up to 1802.
    g.bytes.assign(count * stride, 0x77);
    for (size_t i = 0; i < count; ++i) {
        synthetic::ImpressionChange change;
        change.rotation = rng.Range(-15, 15);
        change.dx = rng.Range(-20, 20);
        change.dy = rng.Range(-20, 20);
        change.dropPercent = 10;
        change.extra = 3;
        // Every fifth entry is a changed impression of the base finger and the rest are other
        // fingers, so the gallery holds both related and unrelated records.
        synthetic::Record r = i % 5 == 0 ? synthetic::Encode(synthetic::Impression(base, i, change))
                                         : synthetic::Encode(synthetic::Finger(seed * 1000 + i, rng.Range(20, 50)));
        Bytes entry(r.begin(), r.end());
        // Hits entries 3, 14, 25 and so on. Entry 69 also meets the next condition (69 = 5 * 13 +
        // 4), and there the header failure decides the score.
        if (i % 11 == 3) entry[1] = 'x';       // header fails
        if (i % 13 == 4) entry[3] = 2;         // too few minutiae to decode
        std::memcpy(g.bytes.data() + i * stride, entry.data(), entry.size());
        g.entries.push_back(entry);
    }
    return g;
}

// The expected scores come from one Quorvane_ScoreTemplates call per entry, themselves checked
// against the internal score, and each stride and thread count must reproduce them.
TEST(ExtGallery, EveryEntryScoresAsScoreTemplatesOnAnyNumberOfThreads) {
    const MinutiaList base = synthetic::Finger(9, 40);
    const synthetic::Record probeRecord = synthetic::Encode(base);
    const Bytes probe(probeRecord.begin(), probeRecord.end());
    // Records packed without gaps, records spaced like templates, and an odd spacing that puts
    // every second entry at an odd offset.
    for (size_t stride : {size_t{370}, size_t{512}, size_t{601}}) {
        const size_t count = 97;
        const Gallery g = MakeGallery(count, stride, 9);
        std::vector<int32_t> expected(count);
        for (size_t i = 0; i < count; ++i) {
            int32_t s = -1;
            const int32_t status = Quorvane_ScoreTemplates(g.entries[i].data(), 370, probe.data(), 370, &s);
            expected[i] = status == STATUS_OK ? s : -1;
            if (status == STATUS_OK) {
                EXPECT_EQ(s, InternalScore(g.entries[i].data(), probe.data()));
            }
        }
        // The gallery in a block that ends with the last entry's 370 bytes.
        const size_t used = (count - 1) * stride + 370;
        Block gallery(used);
        std::memcpy(gallery.data(), g.bytes.data(), used);
        // By the rule tested below, 97 entries get at most four threads, so 8 and 200 both run as
        // 4.
        for (int32_t threads : {1, 0, 3, 8, 200}) {
            Block scores(count * sizeof(int32_t));
            ASSERT_EQ(Quorvane_ScoreGallery(probe.data(), 370, gallery.data(), static_cast<int32_t>(count),
                                            static_cast<int32_t>(stride), threads,
                                            reinterpret_cast<int32_t*>(scores.data())),
                      STATUS_OK);
            std::vector<int32_t> got(count);
            std::memcpy(got.data(), scores.data(), count * sizeof(int32_t));
            EXPECT_EQ(got, expected) << "stride " << stride << ", threads " << threads;
        }
    }
    int32_t untouched = 12345;
    // With a count of 0 the gallery pointer may be null, and no score is written.
    EXPECT_EQ(Quorvane_ScoreGallery(probe.data(), 370, nullptr, 0, 370, 0, &untouched), STATUS_OK);
    EXPECT_EQ(untouched, 12345);
}

TEST(ExtGallery, AProbeThatDoesNotDecodeScoresZeroAgainstEveryGoodEntry) {
    const Gallery g = MakeGallery(20, 370, 4);
    Bytes probe(370, 0);
    probe[0] = '3';
    probe[1] = '0';
    probe[2] = '1';
    // A count of 61 is above the limit of 60, so the header passes and the minutiae do not decode.
    probe[3] = 61;
    std::vector<int32_t> scores(20, 99);
    ASSERT_EQ(Quorvane_ScoreGallery(probe.data(), 370, g.bytes.data(), 20, 370, 2, scores.data()), STATUS_OK);
    // Entries 3 and 14 have the broken header. Entries 4 and 17 do not decode either, but that
    // gives 0 like the others.
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(scores[i], i % 11 == 3 ? -1 : 0) << i;
}

TEST(ExtGallery, ThreadsForTheGallerysSize) {
    struct Case {
        int32_t requested, count;
        unsigned cores;
        int32_t threads;
    };
    // The two rules round differently. By choice the library rounds down, so 200 entries give 200
    // / 64 = 3; on request it rounds up, so 97 entries allow 97 / 32 = 4. A request may exceed the
    // cores (20 on 4), an unknown core count of 0 gives one thread, and 256 is the ceiling for
    // both.
    const Case cases[] = {
        // The library's choice: one thread per 64 entries, one per core at most.
        {0, 1, 15, 1},     {0, 80, 15, 1},    {0, 127, 15, 1},  {0, 128, 15, 2},   {0, 200, 15, 3},
        {0, 959, 15, 14},  {0, 960, 15, 15},  {0, 100000, 15, 15}, {0, 100000, 0, 1}, {0, 100000, 1, 1},
        {0, 1 << 30, 1000, 256},
        // Asked for: at most that many, and no more than one per 32 entries.
        {1, 100000, 15, 1}, {3, 97, 15, 3},   {8, 97, 15, 4},   {8, 16, 15, 1},    {200, 97, 15, 4},
        {20, 100000, 4, 20}, {1000, 100000, 15, 256}, {2, 33, 15, 2}, {2, 32, 15, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScoreGalleryThreads(c.requested, c.count, c.cores), c.threads)
            << c.requested << " threads asked, " << c.count << " entries, " << c.cores << " cores";
}

TEST(ExtGallery, ScoresDoNotDependOnTheThreadsChosenForTheSize) {
    const synthetic::Record probeRecord = synthetic::Encode(synthetic::Finger(21, 40));
    const Gallery g = MakeGallery(700, 512, 21);
    // The counts lie around 32, 64 and 128, where the number of threads changes, and 191 is one
    // short of three full shares of 64.
    for (int32_t count : {1, 31, 32, 33, 63, 64, 65, 127, 128, 129, 191, 700}) {
        // -2 is not a score the call gives, so an entry skipped by one of the threads would show
        // up in the comparison.
        std::vector<int32_t> one(static_cast<size_t>(count), -2);
        ASSERT_EQ(Quorvane_ScoreGallery(probeRecord.data(), 370, g.bytes.data(), count, 512, 1, one.data()), STATUS_OK);
        for (int32_t threads : {0, 2, 15}) {
            std::vector<int32_t> many(static_cast<size_t>(count), -2);
            ASSERT_EQ(Quorvane_ScoreGallery(probeRecord.data(), 370, g.bytes.data(), count, 512, threads, many.data()),
                      STATUS_OK);
            EXPECT_EQ(many, one) << count << " entries, threads " << threads;
        }
    }
}

}  // namespace
}  // namespace quorvane
