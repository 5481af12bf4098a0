// SPDX-License-Identifier: Apache-2.0
// The record, template and score functions of quorvane_ext.h: results equal
// to the internal steps they stand for (extraction, templates, consolidation,
// scores, level thresholds, quality) and their statuses.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/ext_fixture.h"
#include "api/virtual_device.h"
#include "quorvane/quorvane_ext.h"
#include "sim/virtual_machine.h"
#include "support/synthetic_records.h"
#include "template/consolidation.h"

namespace quorvane {
namespace {

using namespace ext_test;

// Each image goes through the export and, by RecordOf, straight through PrepareAndExtract, and the
// 370 bytes must be identical. A working-size image is then compared the same way, and a uniform
// image must be refused with its output block left as it was filled.
TEST(ExtRecords, ExtractionEqualsTheImagePathAndTooFewMinutiaeIsNoFeatures) {
    for (uint64_t i = 1; i <= 3; ++i) {
        const Bytes& image = Impression(1, i);
        // The block is exactly as large as the capacity passed, so a write past byte 369 would
        // leave the allocation, where a memory checker can report it.
        Block out(370);
        ASSERT_EQ(Quorvane_ExtractRecord(image.data(), synth::kSensorWidth, synth::kSensorHeight, out.data(), 370),
                  STATUS_OK);
        EXPECT_EQ(Bytes(out.data(), out.data() + 370), RecordOf(image)) << i;
    }
    // A working-size image is taken as it is.
    Bytes working(212 * 279);
    synth::RenderImpression(synth::SyntheticFinger(synth::FingerSeed(7, 1)), 5, working.data(), 212, 279,
                            synth::ImpressionOptions{synth::kWorkingScale});
    // With a capacity above the record's size the call must still write just the first 370 bytes;
    // bytes 370 to 999 have to keep the fill value.
    Block big(1000);
    ASSERT_EQ(Quorvane_ExtractRecord(working.data(), 212, 279, big.data(), 1000), STATUS_OK);
    auto work = std::make_unique<WorkArea>();
    Bytes expected(370);
    ASSERT_EQ(PrepareAndExtract(*work, working.data(), 212, 279, expected.data()), FeatureResult::kOk);
    EXPECT_EQ(Bytes(big.data(), big.data() + 370), expected);
    // ASSERT ends the test at the first changed byte, where EXPECT could report up to 630
    // failures.
    for (size_t k = 370; k < 1000; ++k) ASSERT_EQ(big.bytes[k], kUntouched);

    // Every pixel is 200, so there are no ridges to take minutiae from.
    const Bytes blank(152 * 200, 200);
    Block none(370);
    EXPECT_EQ(Quorvane_ExtractRecord(blank.data(), 152, 200, none.data(), 370), QUORVANE_STATUS_NO_FEATURES);
    EXPECT_TRUE(none.Untouched());
}

// The same three records of finger 1 go through the exports and through the internal functions,
// first as bare records, then as templates, and the 512-byte results are compared whole.
TEST(ExtRecords, TemplatesAndConsolidationEqualTheInternalSteps) {
    const Bytes r1 = RecordOf(Impression(1, 1)), r2 = RecordOf(Impression(1, 2)), r3 = RecordOf(Impression(1, 3));
    Block t(512);
    ASSERT_EQ(Quorvane_MakeTemplate(r1.data(), 370, t.data(), 512), STATUS_OK);
    EXPECT_EQ(Bytes(t.data(), t.data() + 512), TemplateOf(r1));
    // A template's record part gives the same template.
    Block again(512);
    // The input size tells the two accepted forms apart: 370 for a bare record, 512 for a
    // template.
    ASSERT_EQ(Quorvane_MakeTemplate(t.data(), 512, again.data(), 512), STATUS_OK);
    EXPECT_EQ(std::memcmp(again.data(), t.data(), 512), 0);
    // A record whose minutiae do not decode.
    Bytes few = r1;
    // Byte 3 holds the number of minutiae. Setting it to 5 leaves the header bytes before it
    // intact, so the refusal comes from the count.
    few[3] = 5;
    Block refused(512);
    EXPECT_EQ(Quorvane_MakeTemplate(few.data(), 370, refused.data(), 512), STATUS_INVALID_PARAM);
    EXPECT_TRUE(refused.Untouched());

    auto work = std::make_unique<WorkArea>();
    Bytes expected(512);
    // The internal function takes its output before the three records, while the export takes it
    // after them.
    ASSERT_EQ(ConsolidateEnrollment(*work, expected.data(), r1.data(), r2.data(), r3.data()), FeatureResult::kOk);
    Block c(512);
    ASSERT_EQ(Quorvane_ConsolidateRecords(r1.data(), r2.data(), r3.data(), 370, c.data(), 512), STATUS_OK);
    EXPECT_EQ(Bytes(c.data(), c.data() + 512), expected);
    // Templates as inputs, the output in place of the first.
    Bytes t1 = TemplateOf(r1), t2 = TemplateOf(r2), t3 = TemplateOf(r3);
    // t1 is input and output at once, so the export may not overwrite it before it has read what
    // it needs. Afterwards t1 holds the consolidated template and no longer that of r1.
    ASSERT_EQ(Quorvane_ConsolidateRecords(t1.data(), t2.data(), t3.data(), 512, t1.data(), 512), STATUS_OK);
    EXPECT_EQ(t1, expected);

    // Three different fingers do not agree.
    const Bytes a = RecordOf(Impression(2, 1)), b = RecordOf(Impression(3, 1));
    Block failed(512);
    EXPECT_EQ(Quorvane_ConsolidateRecords(r1.data(), a.data(), b.data(), 370, failed.data(), 512),
              STATUS_ENROLL_FAILED);
    EXPECT_TRUE(failed.Untouched());
}

// One probe is scored against a reference of the same finger and one of another. Each pair must
// give the internal score in every mix of records and templates, and the level decisions must
// follow from that score.
TEST(ExtRecords, ScoresAreTheMatchersAndAgreeWithMatchTemplateAtEveryLevel) {
    const Bytes genuine = RecordOf(Impression(1, 1)), probe = RecordOf(Impression(1, 2));
    const Bytes impostor = RecordOf(Impression(2, 1));
    for (const Bytes* reference : {&genuine, &impostor}) {
        const int32_t expected = InternalScore(reference->data(), probe.data());
        const Bytes rt = TemplateOf(*reference), pt = TemplateOf(probe);
        // Bit 0 picks the template as reference and bit 1 the template as probe: sizes 2 scores a
        // 370-byte reference against a 512-byte probe.
        for (int sizes = 0; sizes < 4; ++sizes) {
            const Bytes& r = sizes & 1 ? rt : *reference;
            const Bytes& p = sizes & 2 ? pt : probe;
            // Each input sits in a block of exactly its own size, so reading a 370-byte record as
            // if it were a template would run past the allocation.
            Block rb = Holding(r), pb = Holding(p);
            int32_t score = -1;
            ASSERT_EQ(Quorvane_ScoreTemplates(rb.data(), static_cast<int32_t>(r.size()), pb.data(),
                                              static_cast<int32_t>(p.size()), &score),
                      STATUS_OK);
            EXPECT_EQ(score, expected) << sizes;
        }
        int32_t score = -1;
        ASSERT_EQ(Quorvane_ScoreTemplates(rt.data(), 512, pt.data(), 512, &score), STATUS_OK);
        // Index 0 is a filler because levels start at 1. A score of 160 reaches 130 and 150, so it
        // matches at levels 1 and 2 and fails at 3 to 5.
        const int32_t thresholds[] = {0, 130, 150, 170, 185, 200};
        for (int32_t level = 1; level <= 5; ++level)
            EXPECT_EQ(Quorvane_MatchTemplate(rt.data(), pt.data(), level),
                      score >= thresholds[level] ? STATUS_OK : STATUS_NOT_MATCHED)
                << level;
    }
    // Headers pass, minutiae do not decode: score 0.
    Bytes empty(370, 0);
    // Only the three header bytes are set; the count in byte 3 stays 0. Scoring treats such a
    // record as a valid input that matches nothing, whereas Quorvane_MakeTemplate refuses a record
    // that does not decode.
    empty[0] = '3';
    empty[1] = '0';
    empty[2] = '0';
    int32_t score = -1;
    EXPECT_EQ(Quorvane_ScoreTemplates(empty.data(), 370, probe.data(), 370, &score), STATUS_OK);
    EXPECT_EQ(score, 0);
}

TEST(ExtRecords, LevelThresholdsAreTheHeadersAndDecideAsMatchTemplate) {
    const int32_t header[] = {QUORVANE_LEVEL_1_THRESHOLD, QUORVANE_LEVEL_2_THRESHOLD, QUORVANE_LEVEL_3_THRESHOLD,
                              QUORVANE_LEVEL_4_THRESHOLD, QUORVANE_LEVEL_5_THRESHOLD};
    // The array starts at index 0 and the levels at 1, hence the offset.
    for (int32_t level = 1; level <= 5; ++level) EXPECT_EQ(Quorvane_LevelThreshold(level), header[level - 1]) << level;
    // Any score of 0 or more would pass a comparison with -1, so a caller has to rule out this
    // result before using it as a threshold.
    for (int32_t level : {0, 6, 7, -1, INT32_MIN, INT32_MAX}) EXPECT_EQ(Quorvane_LevelThreshold(level), -1) << level;
    // Impressions of one finger changed more and more: scores from far below
    // the lowest threshold to far above the highest; the decision of
    // Quorvane_MatchTemplate at every level is score >= threshold.
    const MinutiaList finger = synthetic::Finger(31, 40);
    const synthetic::Record reference = synthetic::Encode(finger);
    synthetic::Rng rng(31);
    // Indexed by level, so element 0 stays unused.
    int32_t below[6] = {}, reached[6] = {};
    for (int i = 0; i < 300; ++i) {
        const synthetic::ImpressionChange change = synthetic::RandomChange(
            rng, {.rotation = 20, .shift = 30, .jitter = {0, 4}, .turn = {0, 8}, .dropPercent = {0, 70}, .extra = {0, 20}});
        const MinutiaList changed = synthetic::Impression(finger, static_cast<uint64_t>(i), change);
        // A record with too few minutiae is not what this loop is about; the template test above
        // sees a count of 5 refused.
        if (changed.count < 6) continue;
        const synthetic::Record probe = synthetic::Encode(changed);
        int32_t score = -1;
        ASSERT_EQ(Quorvane_ScoreTemplates(reference.data(), 370, probe.data(), 370, &score), STATUS_OK);
        for (int32_t level = 1; level <= 5; ++level) {
            // The decision also selects the array whose counter for this level goes up, which the
            // last loop relies on.
            const bool matches = score >= Quorvane_LevelThreshold(level);
            (matches ? reached : below)[level]++;
            EXPECT_EQ(Quorvane_MatchTemplate(reference.data(), probe.data(), level),
                      matches ? STATUS_OK : STATUS_NOT_MATCHED)
                << "score " << score << ", level " << level;
        }
    }
    // Without scores on both sides of each threshold, the comparisons above could pass while
    // testing a single outcome.
    for (int32_t level = 1; level <= 5; ++level) {
        EXPECT_GT(below[level], 0) << level;
        EXPECT_GT(reached[level], 0) << level;
    }
}

TEST(ExtRecords, QualityWithSize) {
    Bytes t(512, 0);
    t[0] = '3';
    t[1] = '0';
    t[2] = '1';
    // The counts run from 0 to 60, the highest accepted. Even counts too low to decode give
    // STATUS_OK and a quality.
    for (int n : {0, 3, 4, 40, 60}) {
        t[3] = static_cast<uint8_t>(n);
        for (int32_t size : {370, 512}) {
            int32_t q = -1;
            ASSERT_EQ(Quorvane_GetQualityEx(t.data(), size, &q), STATUS_OK) << n;
            EXPECT_EQ(q, Quorvane_GetQuality(t.data())) << n;
        }
    }
    // One minutia over the limit: the call fails and q keeps the -1 it was given.
    t[3] = 61;
    int32_t q = -1;
    EXPECT_EQ(Quorvane_GetQualityEx(t.data(), 512, &q), STATUS_INVALID_PARAM);
    EXPECT_EQ(q, -1);
    EXPECT_EQ(Quorvane_GetQualityEx(t.data(), 512, nullptr), STATUS_INVALID_PARAM);
}

}  // namespace
}  // namespace quorvane
