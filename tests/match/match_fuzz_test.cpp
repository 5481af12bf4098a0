// SPDX-License-Identifier: Apache-2.0
// Random, mutated and finger-like records thrown at the matcher: every input
// scores within 0..2047, never touches bytes outside the 370 of a record (the
// records live in exact-size heap blocks for the sanitizer build), and agrees
// with the literal model of the matching steps.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "match/matcher.h"
#include "match_model.h"
#include "support/synthetic_records.h"

namespace quorvane {
namespace {

using synthetic::Rng;

// Generators produce record pairs of rising realism, from noise to distorted fingers, and
// ExpectSameAsModel runs each pair through the library and the model. The last test calls the
// library's steps itself, so it can compare the motion, the pair list and the moved probe as well
// as the score. Work areas and models are static and reused, so state left over from one pair
// would show up as a mismatch in a later one. The generators start from fixed seeds, which makes a
// run repeatable.
std::unique_ptr<uint8_t[]> Exact(const uint8_t* bytes) {
    std::unique_ptr<uint8_t[]> p(new uint8_t[kRecordSize]);
    std::copy(bytes, bytes + kRecordSize, p.get());
    return p;
}

// A record of plausible structure but hostile contents: any count, types 0..3
// (mostly valid), coordinates anywhere in the 10-bit range or packed into a
// small area, directions 0..255.
std::vector<uint8_t> HostileRecord(Rng& rng) {
    std::vector<uint8_t> r(kRecordSize);
    for (auto& b : r) b = static_cast<uint8_t>(rng.Next());
    // Byte 3 is the count. Nine times in ten it is one that can decode, so that most records get
    // past the decoder.
    r[3] = static_cast<uint8_t>(rng.Chance(90) ? rng.Range(6, 60) : rng.Range(0, 255));
    const int32_t span = rng.Chance(50) ? 1023 : rng.Range(10, 200);
    // Base plus span never exceeds 1023, so coordinates fit their 10 bits: a span of 200 allows a
    // base up to 823. The full span forces base 0.
    const int32_t base = rng.Range(0, 1023 - span);
    // All 60 slots are filled whatever the count says.
    for (size_t i = 0; i < 60; ++i) {
        const uint32_t type = rng.Chance(98) ? static_cast<uint32_t>(rng.Range(1, 2)) : static_cast<uint32_t>(rng.Range(0, 3));
        const uint32_t x = static_cast<uint32_t>(base + rng.Range(0, span)), y = static_cast<uint32_t>(base + rng.Range(0, span));
        // The low 24 bits of a slot hold y in bits 0..9, x in 10..19, the type in 20..21 and two
        // random bits on top, stored lowest byte first.
        const uint32_t p = (rng.Next() & 3u) << 22 | type << 20 | x << 10 | y;
        r[4 + 6 * i] = static_cast<uint8_t>(p);
        r[5 + 6 * i] = static_cast<uint8_t>(p >> 8);
        r[6 + 6 * i] = static_cast<uint8_t>(p >> 16);
        // Angles run in 240 steps, so 240..255 are directions outside the normal range that both
        // sides must treat alike.
        if (rng.Chance(20)) r[9 + 6 * i] = static_cast<uint8_t>(rng.Range(240, 255));
    }
    return r;
}

// A failed ASSERT leaves only this helper, so the calling loop goes on with the next pair.
void ExpectSameAsModel(WorkArea& area, const uint8_t* a, const uint8_t* b, const char* what, int seed) {
    const auto ra = Exact(a), rb = Exact(b);
    int32_t score = -1;
    MatchRecords(area, ra.get(), rb.get(), &score);
    ASSERT_GE(score, 0);
    ASSERT_LE(score, kMaxScore);
    static model::Matcher m;
    const int expected = m.MatchRecords(ra.get(), rb.get());
    ASSERT_EQ(score, expected) << what << " seed " << seed;
}

TEST(MatchFuzz, HostileRecordsScoreLikeTheModel) {
    static WorkArea area;
    Rng rng(11);
    for (int seed = 0; seed < 3000; ++seed) {
        const auto a = HostileRecord(rng), b = HostileRecord(rng);
        ExpectSameAsModel(area, a.data(), b.data(), "hostile", seed);
        // Two unrelated records share few pairs; a record against itself drives the later
        // alignment and scoring steps much harder.
        ExpectSameAsModel(area, a.data(), a.data(), "hostile self", seed);
    }
}

TEST(MatchFuzz, PureNoiseNeverCrashes) {
    static WorkArea area;
    Rng rng(5);
    for (int seed = 0; seed < 2000; ++seed) {
        // Byte 3 falls in 6..60 for only 55 of its 256 values, so many of these pairs end at
        // decoding.
        std::vector<uint8_t> a(kRecordSize), b(kRecordSize);
        for (auto& v : a) v = static_cast<uint8_t>(rng.Next());
        for (auto& v : b) v = static_cast<uint8_t>(rng.Next());
        ExpectSameAsModel(area, a.data(), b.data(), "noise", seed);
    }
}

TEST(MatchFuzz, FingerLikePairsAndTheirMutationsScoreLikeTheModel) {
    static WorkArea area;
    Rng rng(3);
    for (int seed = 0; seed < 600; ++seed) {
        const MinutiaList finger = synthetic::Finger(static_cast<uint64_t>(seed), rng.Range(6, 60));
        const synthetic::ImpressionChange c = synthetic::RandomChange(
            rng, {.rotation = 20, .shift = 40, .jitter = {0, 4}, .turn = {0, 6}, .dropPercent = {0, 30}, .extra = {0, 8}});
        const MinutiaList other = synthetic::Impression(finger, static_cast<uint64_t>(seed), c);
        // Dropped minutiae can leave a small finger with too few for a valid record.
        if (other.count < kMinRecordMinutiae) continue;
        const auto a = synthetic::Encode(finger);
        auto b = synthetic::Encode(other);
        ExpectSameAsModel(area, a.data(), b.data(), "genuine", seed);
        // The offset keeps these seeds clear of the 0..599 used for the genuine fingers.
        const auto u = synthetic::Encode(synthetic::Finger(static_cast<uint64_t>(seed) + 100000, rng.Range(6, 60)));
        ExpectSameAsModel(area, a.data(), u.data(), "impostor", seed);
        // Bytes 3..363 are the count and the 60 slots, so the flips spare the header and the tail.
        // The same bit may be hit twice and end up unchanged.
        for (int k = 0; k < 8; ++k) b[static_cast<size_t>(rng.Range(3, 363))] ^= static_cast<uint8_t>(1u << rng.Range(0, 7));
        ExpectSameAsModel(area, a.data(), b.data(), "mutated", seed);
    }
}

TEST(MatchFuzz, PairListAlignmentAndAlignedProbeAgreeWithTheModel) {
    static WorkArea area;
    static model::Matcher m;
    MatcherTables& t = MatcherTablesOf(area);
    Rng rng(8);
    for (int seed = 0; seed < 300; ++seed) {
        const MinutiaList finger = synthetic::Finger(static_cast<uint64_t>(seed) + 7, rng.Range(20, 60));
        synthetic::ImpressionChange c;
        c.rotation = rng.Range(-30, 30);
        c.dx = rng.Range(-30, 30);
        c.dy = rng.Range(-30, 30);
        c.jitter = 2;
        c.turn = 4;
        c.dropPercent = 15;
        c.extra = 4;
        const MinutiaList other = synthetic::Impression(finger, static_cast<uint64_t>(seed), c);
        if (other.count < kMinRecordMinutiae) continue;
        const auto a = synthetic::Encode(finger), b = synthetic::Encode(other);

        ClearMatcher(t);
        ASSERT_EQ(DecodeRecord(a.data(), t.reference, nullptr), FeatureResult::kOk);
        ASSERT_EQ(DecodeRecord(b.data(), t.probe, nullptr), FeatureResult::kOk);
        ASSERT_TRUE(PrepareReference(t));
        const int32_t score = MatchProbe(t, t.result, true);

        model::Result r;
        // The model keeps its state after the call, which is why m.probe and m.keptCount can be
        // read below. r.score is the value before the clamp, as is the one from MatchProbe.
        m.MatchRecords(a.data(), b.data(), &r, true);
        ASSERT_EQ(score, r.score) << seed;
        EXPECT_EQ(t.result.score, r.score);
        EXPECT_EQ(t.result.rotation, r.rotation);
        EXPECT_EQ(t.result.dx, r.dx);
        EXPECT_EQ(t.result.dy, r.dy);
        // The loop below indexes both lists, so a differing length has to stop the test here.
        ASSERT_EQ(t.result.pairCount, r.pairCount) << seed;
        for (int q = 0; q < r.pairCount; ++q) {
            // The order of the pairs must agree too, not just the set.
            EXPECT_EQ(t.result.referenceIndex[q], r.refIndex[q]);
            EXPECT_EQ(t.result.probeIndex[q], r.probeIndex[q]);
        }
        ASSERT_EQ(t.probe.count, m.probe.count);
        for (int i = 0; i < m.probe.count; ++i) {
            EXPECT_EQ(t.probe.minutiae[i].x, m.probe.minutiae[i].x);
            EXPECT_EQ(t.probe.minutiae[i].y, m.probe.minutiae[i].y);
            EXPECT_EQ(t.probe.minutiae[i].direction, m.probe.minutiae[i].direction);
        }
        // The library's matchCount is compared with the pairs that passed the model's final
        // distance check, not with the model's own matchCount.
        EXPECT_EQ(t.matchCount, m.keptCount);
    }
}

}  // namespace
}  // namespace quorvane
