// SPDX-License-Identifier: Apache-2.0
// One-to-many scoring against packed references: every score equals
// MatchRecords(reference, probe) on finger-like, mutated and hostile records
// and on records extracted from the public image sets, on every SIMD path
// this build and processor run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "extraction/image_path.h"
#include "match/matcher.h"
#include "match/packed_reference.h"
#include "match/probe_side.h"
#include "match/score_packed.h"
#include "core/simd_dispatch.h"
#include "packed_search_fixture.h"
#include "support/synthetic_records.h"

#if QUORVANE_HAVE_IMAGEIO
#include "image_io.h"
#include "support/middle_window.h"
#endif

namespace quorvane {
namespace {

using synthetic::Rng;
using Bytes = std::vector<uint8_t>;

using packedtest::ExpectAllEqual;
using packedtest::FromRecord;
using packedtest::HostileRecord;
using packedtest::Reference;
using packedtest::RunningPaths;
using packedtest::Search;

// Each finger adds one reference and up to two probes: a moved impression and a copy of it with
// flipped bits. Probes and references are not matched by index, so an impression left out for
// having too few minutiae shifts nothing.
TEST(PackedSearch, FingerLikeGenuineImpostorAndMutatedProbesScoreAsMatchRecords) {
    Rng rng(15);
    std::vector<Bytes> references, probes;
    for (int f = 0; f < 60; ++f) {
        const MinutiaList finger = synthetic::Finger(static_cast<uint64_t>(f) + 900, rng.Range(6, 60));
        references.push_back(FromRecord(synthetic::Encode(finger)));
        const synthetic::ImpressionChange c = synthetic::RandomChange(
            rng, {.rotation = 30, .shift = 40, .jitter = {0, 4}, .turn = {0, 6}, .dropPercent = {0, 30}, .extra = {0, 8}});
        const MinutiaList other = synthetic::Impression(finger, static_cast<uint64_t>(f), c);
        if (other.count < kMinRecordMinutiae) continue;
        Bytes b = FromRecord(synthetic::Encode(other));
        probes.push_back(b);
        // Flips single bits from byte 3, the minutia count, to byte 363, the last of a full
        // record: 4 + 60 * 6 = 364. A changed count or type may leave a record that does not
        // decode. The unflipped copy is already stored.
        for (int k = 0; k < 8; ++k) b[static_cast<size_t>(rng.Range(3, 363))] ^= static_cast<uint8_t>(1u << rng.Range(0, 7));
        probes.push_back(b);
    }
    // Self comparisons of full records: more correspondences than may count.
    for (int f = 0; f < 6; ++f)
        probes.push_back(references.emplace_back(
            FromRecord(synthetic::Encode(synthetic::Finger(static_cast<uint64_t>(f) + 1900, 60)))));
    // Every probe against every reference: each genuine pair once, the rest impostors.
    const int positive = ExpectAllEqual(references, probes, "finger-like");
    // Equality alone would also hold if both sides gave nothing but zeros, so the returned count
    // must be large enough too.
    EXPECT_GT(positive, 100);
}

TEST(PackedSearch, ShiftsAtTheEndsOfTheTranslationRangeScoreAsMatchRecords) {
    // Impressions moved by about 250 pixels: the translation votes fall in
    // the first and last bins of the histograms, where the peak's window is
    // cut off.
    Rng rng(19);
    std::vector<Bytes> references, probes;
    for (int f = 0; f < 40; ++f) {
        const MinutiaList finger = synthetic::Finger(static_cast<uint64_t>(f) + 4100, rng.Range(20, 50));
        references.push_back(FromRecord(synthetic::Encode(finger)));
        synthetic::ImpressionChange c;
        // Parity picks the sign of dx and divisibility by 3 that of dy, so all four corners are
        // reached: f = 0 goes (-, +), 1 goes (+, -), 2 goes (-, -) and 3 goes (+, +).
        c.dx = (f % 2 ? 1 : -1) * rng.Range(244, 262);
        c.dy = (f % 3 ? -1 : 1) * rng.Range(244, 262);
        c.jitter = rng.Range(0, 3);
        c.clip = false;
        const MinutiaList moved = synthetic::Impression(finger, static_cast<uint64_t>(f), c);
        if (moved.count >= kMinRecordMinutiae) probes.push_back(FromRecord(synthetic::Encode(moved)));
    }
    EXPECT_GT(ExpectAllEqual(references, probes, "far shifts"), 20);
}

TEST(PackedSearch, HostileAndNoiseRecordsScoreAsMatchRecords) {
    Rng rng(16);
    std::vector<Bytes> references, probes;
    for (int k = 0; k < 50; ++k) references.push_back(HostileRecord(rng));
    for (int k = 0; k < 50; ++k) probes.push_back(HostileRecord(rng));
    for (int k = 0; k < 10; ++k) {
        // The noise covers the whole record, count included, so it need not decode, yet the scores
        // must still agree. Odd k goes to the references, even k to the probes, five each.
        Bytes noise(kRecordSize);
        for (auto& v : noise) v = static_cast<uint8_t>(rng.Next());
        (k % 2 ? references : probes).push_back(noise);
    }
    // Each hostile reference also as a probe: self comparisons reach the largest similarities.
    for (int k = 0; k < 20; ++k) probes.push_back(references[static_cast<size_t>(k)]);
    ExpectAllEqual(references, probes, "hostile");
}

TEST(PackedSearch, DenseClustersWithManyCandidatesScoreAsMatchRecords) {
    // Sixty minutiae in a small area with few directions: 200 pairs a record
    // and most probe pairs candidates of most entries (several batches).
    Rng rng(17);
    std::vector<Bytes> records;
    // The index selects the mix: multiples of 3 hold type 1 only, odd k a single direction,
    // multiples of 4 zero attributes. Record 0 thus differs only in position and four directions,
    // while record 3 has direction 30 throughout and random attributes.
    for (int k = 0; k < 24; ++k) {
        MinutiaList l{};
        l.count = 60;
        for (int i = 0; i < 60; ++i) {
            Minutia& m = l.minutiae[i];
            m.x = 100 + rng.Range(0, 60) + (i % 3) * 21;
            m.y = 100 + rng.Range(0, 60);
            m.type = static_cast<uint8_t>(k % 3 == 0 ? 1 : rng.Range(1, 2));
            m.direction = static_cast<uint8_t>(k % 2 ? 30 : rng.Range(0, 3) * 60);
            m.attributes = k % 4 == 0 ? 0 : rng.Range(0, 4095);
        }
        records.push_back(FromRecord(synthetic::Encode(l)));
    }
    ExpectAllEqual(records, records, "dense");
}

// A floor lets ScorePacked give up early. At or above the floor the result must be the exact
// score; below it the value may be anything under the floor, so callers must not read it as the
// true score.
TEST(PackedSearch, TheFloorStopsOnlyComparisonsBelowIt) {
    Rng rng(18);
    Search s;
    WorkArea oneToOne;
    const MinutiaList finger = synthetic::Finger(4242, 40);
    const Bytes probe = FromRecord(synthetic::Encode(finger));
    PrepareProbeSide(*s.area, probe.data(), *s.probe);
    int checked = 0;
    for (int k = 0; k < 200; ++k) {
        synthetic::ImpressionChange c;
        c.rotation = rng.Range(-20, 20);
        c.jitter = rng.Range(0, 6);
        c.dropPercent = rng.Range(0, 60);
        c.extra = rng.Range(0, 20);
        const MinutiaList other = k % 2 ? synthetic::Impression(finger, static_cast<uint64_t>(k), c)
                                        : synthetic::Finger(static_cast<uint64_t>(k) + 5000, 40);
        if (other.count < kMinRecordMinutiae) continue;
        const Bytes reference = FromRecord(synthetic::Encode(other));
        size_t size = 0;
        const auto packed = s.Pack(reference.data(), size);
        const int32_t score = Reference(oneToOne, reference.data(), probe.data());
        // The last two floors sit on the edge of the rule. With a score of 130, floor 130 must
        // still return 130, while floor 131 may return any value up to 130.
        for (int32_t floor : {1, 50, 130, 170, 200, score, score + 1}) {
            for (SimdPath path : RunningPaths()) {
                const int32_t got = ScorePacked(*s.probe, packed.get(), *s.scratch, path, floor);
                if (score >= floor)
                    ASSERT_EQ(got, score) << k << " floor " << floor;
                else
                    ASSERT_LT(got, floor) << k << " floor " << floor;
            }
        }
        ++checked;
    }
    // At most 49 of the 200 rounds may be skipped for too few minutiae.
    EXPECT_GT(checked, 150);
}

TEST(PackedSearch, RecordsThatDoNotDecodeOrHaveNoPairsScoreZero) {
    Search s;
    const Bytes finger = FromRecord(synthetic::Encode(synthetic::Finger(7, 30)));
    Bytes badCount = finger, badType = finger;
    badCount[3] = 5;
    // Index 24 is the third byte of the fourth minutia: 4 bytes of header, then 6 for each
    // minutia. Bits 4 and 5 hold the type, and setting both gives 3.
    badType[4 + 6 * 3 + 2] = static_cast<uint8_t>((badType[4 + 6 * 3 + 2] & 0xCF) | 0x30);  // type 3
    // Six minutiae more than 120 pixels apart: no neighbour pair.
    MinutiaList lonely{};
    // Successive points differ by 130 in both coordinates, about 184 pixels apart, and those two
    // places apart by 260, so the record has minutiae but no pairs.
    for (int i = 0; i < 6; ++i) lonely.minutiae[lonely.count++] = Minutia{0, -200 + 130 * i, 130 * (i % 2), 1, 0};
    Bytes isolated = FromRecord(synthetic::Encode(lonely));
    for (const Bytes* bad : {&badCount, &badType, &isolated}) {
        size_t size = 0;
        const auto packed = s.Pack(bad->data(), size);
        // A record without usable content still packs, into the form with zero counts, so it can
        // stay in a reference set and score 0.
        EXPECT_EQ(size, PackedSize(0, 0));
        // Prepared again in each round, because the failed preparation further down reuses the
        // same probe side.
        ASSERT_TRUE(PrepareProbeSide(*s.area, finger.data(), *s.probe));
        for (SimdPath path : RunningPaths()) EXPECT_EQ(ScorePacked(*s.probe, packed.get(), *s.scratch, path), 0);
        EXPECT_FALSE(PrepareProbeSide(*s.area, bad->data(), *s.probe));
        const auto good = s.Pack(finger.data(), size);
        // The failed preparation must leave a probe side that scores 0. If it still held the
        // finger from the start of the round, this would compare the finger with itself.
        for (SimdPath path : RunningPaths()) EXPECT_EQ(ScorePacked(*s.probe, good.get(), *s.scratch, path), 0);
    }
}

TEST(PackedSearch, PackedSizeStaysWithinFourKilobytes) {
    Search s;
    size_t total = 0;
    int records = 0;
    for (int f = 0; f < 200; ++f) {
        size_t size = 0;
        s.Pack(synthetic::Encode(synthetic::Finger(static_cast<uint64_t>(f), 40)).data(), size);
        EXPECT_LE(size, 4096u);
        total += size;
        ++records;
    }
    // The largest form (60 minutiae, 200 pairs) and the mean of 40-minutia fingers.
    EXPECT_LE(kMaxPackedSize, 4096u);
    std::printf("packed 40-minutia fingers: %zu bytes on average, at most %zu\n", total / static_cast<size_t>(records),
                kMaxPackedSize);
}

#if QUORVANE_HAVE_IMAGEIO
using testutil::MiddleWindow;

TEST(PackedSearch, DatasetRecordsScoreAsMatchRecords) {
    namespace fs = std::filesystem;
    const fs::path root = QUORVANE_DATASETS;
    if (!fs::is_directory(root)) GTEST_SKIP() << "no image sets at " << root;
    auto work = std::make_unique<WorkArea>();
    int sets = 0;
    for (const char* name : {"fvc2002-db1b", "fvc2004-db3b", "fvc2000-db2b"}) {
        const fs::path set = root / name;
        if (!fs::is_directory(set)) continue;
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(set))
            if (e.path().extension() == ".png") files.push_back(e.path());
        // Directory iteration has no defined order; sorting keeps the record indices the same from
        // run to run.
        std::sort(files.begin(), files.end());
        std::vector<Bytes> records;
        for (const fs::path& file : files) {
            imageio::GreyImage image;
            std::string error;
            ASSERT_TRUE(imageio::ReadGrey(file.string(), image, error)) << file << ": " << error;
            const std::vector<uint8_t> window = MiddleWindow(image, 212, 279);
            Bytes record(kRecordSize);
            if (Succeeded(PrepareAndExtract(*work, window.data(), 212, 279, record.data()))) records.push_back(record);
        }
        ++sets;
        const int positive = ExpectAllEqual(records, records, name);
        // Every record also meets itself, so a count above the number of records asks for positive
        // scores between different images too.
        EXPECT_GT(positive, static_cast<int>(records.size())) << name;
    }
    // Without this the test would pass having compared nothing when the root exists but holds none
    // of the three sets.
    if (sets == 0) GTEST_SKIP() << "none of the sets used here under " << root;
}
#endif

}  // namespace
}  // namespace quorvane
