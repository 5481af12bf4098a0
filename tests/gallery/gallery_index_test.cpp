// SPDX-License-Identifier: Apache-2.0
// The in-memory gallery index: searches on several threads give every
// entry's MatchRecords score, the best k in order (ties by position), only
// those at or above a minimum, and stay right as entries come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "gallery/gallery_index.h"
#include "match/matcher.h"
#include "support/synthetic_records.h"

namespace quorvane {
namespace {

using Record = synthetic::Record;

// n fingers, every seventh a second impression of finger 0 (the probe's).
std::vector<Record> Records(int n) {
    // The fixed seed gives the same records on each call, so a test's expected scores can be
    // reproduced.
    synthetic::Rng rng(21);
    const MinutiaList probeFinger = synthetic::Finger(777, 40);
    std::vector<Record> out;
    for (int i = 0; i < n; ++i) {
        // True at positions 3, 10, 17 and so on, which makes records[3] an impression of the
        // probe's finger; the best-k test copies that one.
        if (i % 7 == 3) {
            synthetic::ImpressionChange c;
            c.rotation = rng.Range(-10, 10);
            c.dx = rng.Range(-20, 20);
            c.jitter = 2;
            c.dropPercent = rng.Range(5, 40);
            c.extra = 3;
            out.push_back(synthetic::Encode(synthetic::Impression(probeFinger, static_cast<uint64_t>(i), c)));
        } else {
            // Six is the lowest count that decodes, so these entries are all usable records.
            out.push_back(synthetic::Encode(synthetic::Finger(static_cast<uint64_t>(i) + 50, rng.Range(6, 60))));
        }
    }
    return out;
}

// The reference for the index: one plain MatchRecords call per entry, in position order, with the
// entry first and the probe second. The static work area is reused between calls, so this must
// stay on one thread.
std::vector<int32_t> Expected(const std::vector<Record>& records, const Record& probe) {
    static WorkArea area;
    std::vector<int32_t> scores;
    for (const Record& r : records) {
        int32_t s = -1;
        MatchRecords(area, r.data(), probe.data(), &s);
        scores.push_back(s);
    }
    return scores;
}

// Packs the records without gaps, so entry i starts at i * kRecordSize, the stride that the tests
// pass to Append.
std::vector<uint8_t> Flat(const std::vector<Record>& records) {
    std::vector<uint8_t> flat;
    for (const Record& r : records) flat.insert(flat.end(), r.begin(), r.end());
    return flat;
}

TEST(GalleryIndex, ScoresOfEveryEntryOnAnyNumberOfThreads) {
    const std::vector<Record> records = Records(5000);
    const Record probe = synthetic::Encode(synthetic::Finger(777, 40));
    const std::vector<int32_t> expected = Expected(records, probe);
    GalleryIndex index;
    const std::vector<uint8_t> flat = Flat(records);
    index.Append(flat.data(), records.size(), kRecordSize, 3);
    ASSERT_EQ(index.Size(), records.size());
    PreparedProbe prepared;
    ASSERT_TRUE(prepared.Prepare(probe.data()));
    // The thread count and the SIMD path may change only the speed, so each combination must match
    // the same reference exactly.
    for (unsigned threads : {1u, 2u, 5u, 0u}) {
        for (SimdPath path : {SimdPath::kPlain, SimdPath::kSse2, SimdPath::kAvx2}) {
            // Filled with -1 afresh for each run, so an entry that no thread scored shows up as a
            // mismatch instead of keeping an earlier result.
            std::vector<int32_t> scores(records.size(), -1);
            index.ScoreAll(prepared, scores.data(), SearchSettings{threads, path});
            ASSERT_EQ(scores, expected) << threads << " threads, " << SimdPathName(path);
        }
    }
}

// The k best by the expected scores: higher score first, then lower position.
std::vector<SearchHit> ExpectedBest(const std::vector<int32_t>& scores, size_t k, int32_t minScore) {
    std::vector<SearchHit> all;
    for (size_t i = 0; i < scores.size(); ++i)
        if (scores[i] >= minScore) all.push_back(SearchHit{static_cast<uint32_t>(i), scores[i]});
    // The list is built in position order and the sort is stable, so equal scores stay in that
    // order. Scores 5, 9, 5 with k = 2 give positions 1 and 0.
    std::stable_sort(all.begin(), all.end(), [](const SearchHit& a, const SearchHit& b) { return a.score > b.score; });
    if (all.size() > k) all.resize(k);
    return all;
}

TEST(GalleryIndex, BestKInOrderTiesByPositionAndOnlyAtOrAboveTheMinimum) {
    std::vector<Record> records = Records(3000);
    // Copies of one record: equal scores, ranked by position.
    for (int c = 0; c < 12; ++c) records.push_back(records[3]);
    const Record probe = synthetic::Encode(synthetic::Finger(777, 40));
    const std::vector<int32_t> expected = Expected(records, probe);
    GalleryIndex index;
    const std::vector<uint8_t> flat = Flat(records);
    index.Append(flat.data(), records.size(), kRecordSize);
    PreparedProbe prepared;
    ASSERT_TRUE(prepared.Prepare(probe.data()));
    // The largest k exceeds the 3012 entries, so Best must also cope with having fewer hits than
    // it was asked for.
    for (size_t k : {size_t{1}, size_t{5}, size_t{20}, size_t{500}, size_t{5000}}) {
        for (int32_t minScore : {0, 1, 130, 170, 200, 2047}) {
            for (unsigned threads : {1u, 4u}) {
                std::vector<SearchHit> hits(k);
                // The buffer must have room for k hits, but only the first found are filled; the
                // rest are cut off before comparing.
                const size_t found = index.Best(prepared, k, minScore, hits.data(), SearchSettings{threads, SimdPath::kAvx2});
                hits.resize(found);
                const std::vector<SearchHit> want = ExpectedBest(expected, k, minScore);
                ASSERT_EQ(found, want.size()) << "k " << k << " min " << minScore;
                for (size_t q = 0; q < found; ++q) {
                    ASSERT_EQ(hits[q].position, want[q].position) << "k " << k << " min " << minScore << " rank " << q;
                    ASSERT_EQ(hits[q].score, want[q].score);
                }
            }
        }
    }
}

TEST(GalleryIndex, InsertAndEraseKeepPositionsAndScores) {
    std::vector<Record> records = Records(400);
    const Record probe = synthetic::Encode(synthetic::Finger(777, 40));
    GalleryIndex index;
    // A plain vector that gets the same inserts and erases as the index and so says what each
    // position should hold.
    std::vector<Record> model;
    synthetic::Rng rng(5);
    for (const Record& r : records) {
        // Range includes its upper bound, so the position may equal the size, which appends. The
        // first insert, into an empty index, can only be at 0.
        const size_t at = static_cast<size_t>(rng.Range(0, static_cast<int32_t>(model.size())));
        index.Insert(at, r.data());
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), r);
    }
    for (int k = 0; k < 150; ++k) {
        // Here the bound is size - 1, since an erase needs an existing entry. With 400 inserted
        // and 150 erased, the model never runs empty.
        const size_t at = static_cast<size_t>(rng.Range(0, static_cast<int32_t>(model.size()) - 1));
        index.Erase(at);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Position 253 with 250 entries left.
    index.Erase(model.size() + 3);  // past the end: nothing
    ASSERT_EQ(index.Size(), model.size());
    PreparedProbe prepared;
    ASSERT_TRUE(prepared.Prepare(probe.data()));
    std::vector<int32_t> scores(model.size());
    index.ScoreAll(prepared, scores.data());
    // Comparing scores by position catches an entry that ended up in the wrong place, not just a
    // wrong size.
    EXPECT_EQ(scores, Expected(model, probe));
    index.Clear();
    EXPECT_EQ(index.Size(), 0u);
    SearchHit hit;
    // One hit is room enough although k is 5, because an empty index returns none.
    EXPECT_EQ(index.Best(prepared, 5, 0, &hit), 0u);
}

// A probe that failed to prepare can still be searched with: each entry then scores 0 and no error
// is raised. Callers who want to tell this from a real search without matches must look at the
// result of Prepare.
TEST(GalleryIndex, AProbeWithoutPairsScoresZeroEverywhere) {
    const std::vector<Record> records = Records(50);
    GalleryIndex index;
    const std::vector<uint8_t> flat = Flat(records);
    index.Append(flat.data(), records.size(), kRecordSize);
    Record bad = records[0];
    bad[3] = 2;  // count below 6: does not decode
    PreparedProbe prepared;
    EXPECT_FALSE(prepared.Prepare(bad.data()));
    // Starting from -1 shows that the zeros are really written.
    std::vector<int32_t> scores(records.size(), -1);
    index.ScoreAll(prepared, scores.data());
    EXPECT_TRUE(std::all_of(scores.begin(), scores.end(), [](int32_t s) { return s == 0; }));
    std::vector<SearchHit> hits(5);
    // A minimum of 0 lets zero scores through, so k hits still come back; a minimum of 1, below,
    // leaves none.
    ASSERT_EQ(index.Best(prepared, 5, 0, hits.data()), 5u);
    for (size_t q = 0; q < 5; ++q) EXPECT_EQ(hits[q].position, q);  // all 0: by position
    EXPECT_EQ(index.Best(prepared, 5, 1, hits.data()), 0u);
}

}  // namespace
}  // namespace quorvane
