// SPDX-License-Identifier: Apache-2.0
// The whole consolidation of three impressions: the merges of the agreement
// table when no consensus forms, the agreement threshold, the consensus path,
// refused buffers and arbitrary input.
#include "consolidation_test_fixture.h"

namespace quorvane {
namespace {

// Runs only the last step, AssembleTemplate, on a finished record and in a work area of its own,
// so the area under test keeps its contents. The tests below build a record by hand, pass it here,
// and compare the result byte for byte with what ConsolidateEnrollment writes. A failure is
// reported with EXPECT, so the comparison still runs afterwards.
Template Assembled(const Record& record) {
    auto area = NewArea();
    Template t{};
    EXPECT_EQ(AssembleTemplate(TemplateEncoderWorkOf(*area), record.data(), t.data()), FeatureResult::kOk);
    return t;
}

// A triple of impressions and the consolidation that the agreement table
// prescribes for it: the merges (source into target) in order, and the target.
struct RowCase {
    // Printed with the row's assertions, since all rows run in one loop.
    const char* row;
    // In the order A, B, C; merges and final refer to them by the indices 0, 1 and 2.
    std::array<ImpressionSpec, 3> impressions;
    std::array<bool, 3> agree;  // AB, AC, BC
    // The order counts: with {1, 0} then {2, 0}, C is merged into an A that may already hold
    // minutiae of B.
    std::vector<std::pair<int, int>> merges;
    // The index of the record that is assembled into the template. In every row of kRows it is
    // also the target of the last merge.
    int final;
};

// Three yes/no agreements give eight patterns. The seven with at least one agreement are here; the
// eighth is in FailsWhenNoTwoImpressionsAgree. With one agreeing pair the earlier impression goes
// into the later one, with two pairs the impression they share is the target, and with three it is
// A.
const RowCase kRows[] = {
    {"only A and B agree",
     {{{100, 9, 41, 4, Part::kWhole, -4, 3, 0}, {100, 10, 54, 4, Part::kWhole, -3, 4, 0}, {100, 11, 67, 4, Part::kWhole, -2, 5, 0}}},
     {true, false, false}, {{0, 1}}, 1},
    {"only A and C agree",
     {{{101, 15, 10, 4, Part::kWhole, -2, -4, 0}, {101, 16, 68, 4, Part::kLeft, -1, -3, 0}, {101, 17, 21, 4, Part::kRight, 0, -2, 0}}},
     {false, true, false}, {{0, 2}}, 2},
    {"only B and C agree",
     {{{50100, 12, 48, 4, Part::kWhole, -3, 6, 0}, {100, 13, 61, 4, Part::kWhole, -2, -6, 0}, {100, 14, 74, 4, Part::kWhole, -1, -5, 0}}},
     {false, false, true}, {{1, 2}}, 2},
    {"A agrees with B and C, B and C do not",
     {{{130, 450, 10, 4, Part::kWhole, -7, 2, 0}, {130, 451, 63, 4, Part::kLeft, -6, 3, 0}, {130, 452, 76, 4, Part::kRight, -5, 4, 0}}},
     {true, true, false}, {{1, 0}, {2, 0}}, 0},
    {"B agrees with A and C, A and C do not",
     {{{122, 333, 77, 4, Part::kRight, -1, 2, 0}, {122, 334, 10, 4, Part::kWhole, 0, 3, 0}, {122, 335, 43, 4, Part::kLeft, 1, 4, 0}}},
     {true, false, true}, {{0, 1}, {2, 1}}, 1},
    {"C agrees with A and B, A and B do not",
     {{{132, 486, 74, 4, Part::kLeft, 5, -1, 0}, {132, 487, 27, 4, Part::kRight, 6, 0, 0}, {132, 488, 10, 4, Part::kWhole, 7, 1, 0}}},
     {false, true, true}, {{0, 2}, {1, 2}}, 2},
    {"all three agree",
     {{{231, 1971, 59, 4, Part::kLeft, 5, 2, 0}, {231, 1972, 72, 4, Part::kRight, 6, 3, 0}, {231, 1973, 10, 4, Part::kWhole, 7, 4, 0}}},
     {true, true, true}, {{1, 0}, {2, 0}}, 0},
};

// The expected template comes from making the row's merges by hand with MergeInto. The same
// untouched inputs then go through ConsolidateEnrollment, and both results must be equal. One area
// serves all the rows, so what an earlier row left in it must not change a later result.
TEST(ConsolidateEnrollment, MergesByTheAgreementTableWhenNoConsensusForms) {
    auto area = NewArea();
    for (const RowCase& c : kRows) {
        std::array<Record, 3> r;
        for (int i = 0; i < 3; ++i) r[static_cast<size_t>(i)] = ImpressionRecord(c.impressions[static_cast<size_t>(i)]);
        const std::array<Record, 3> r0 = r;

        // The fixture's premises: its agreement pattern, and no consensus.
        ASSERT_EQ(Score(*area, r[0], r[1]) >= kAgreementScore, c.agree[0]) << c.row;
        ASSERT_EQ(Score(*area, r[0], r[2]) >= kAgreementScore, c.agree[1]) << c.row;
        ASSERT_EQ(Score(*area, r[1], r[2]) >= kAgreementScore, c.agree[2]) << c.row;
        // BuildConsensusRecord writes its result over the first record it is given, so it gets
        // copies and r stays as it was for the steps that follow.
        std::array<Record, 3> copies = r;
        // If a consensus formed here, ConsolidateEnrollment would take it and the row would say
        // nothing about the merges.
        ASSERT_NE(BuildConsensusRecord(ConsolidationWorkOf(*area).matcher, ConsolidationWorkOf(*area).consensus, copies[0].data(), copies[1].data(), copies[2].data()), FeatureResult::kOk) << c.row;

        // What the table prescribes, step by step.
        std::array<Record, 3> expected = r;
        // Each merge changes its target in place, so a second merge into the same target starts
        // from the result of the first.
        for (const auto& [source, target] : c.merges)
            MergeInto(ConsolidationWorkOf(*area).matcher, ConsolidationWorkOf(*area).merge, ConsolidationWorkOf(*area).mergeCopy, expected[static_cast<size_t>(source)].data(), expected[static_cast<size_t>(target)].data());
        const Template want = Assembled(expected[static_cast<size_t>(c.final)]);

        Template out;
        // A known fill makes a byte that the call leaves unwritten differ from the expected
        // template.
        out.fill(0xA5);
        ASSERT_EQ(ConsolidateEnrollment(*area, out.data(), r[0].data(), r[1].data(), r[2].data()), FeatureResult::kOk) << c.row;
        EXPECT_EQ(out, want) << c.row;
        EXPECT_EQ(r, r0) << c.row << ": the caller's records changed";
        // The template must not simply repeat an impression that is not the target. The target
        // itself is left out because a merge may keep it unchanged.
        for (int i = 0; i < 3; ++i)
            if (i != c.final) {
                EXPECT_NE(std::memcmp(out.data(), r[static_cast<size_t>(i)].data(), kRecordSize), 0) << c.row;
            }
    }
}

TEST(ConsolidateEnrollment, FailsWhenNoTwoImpressionsAgree) {
    auto area = NewArea();
    const Record a = ImpressionRecord({102, 42, 58, 4, Part::kWhole, 7, -3, 0});
    const Record b = ImpressionRecord({102, 43, 71, 4, Part::kWhole, -7, -2, 0});
    const Record c = ImpressionRecord({50102, 44, 24, 4, Part::kWhole, -6, -1, 0});
    ASSERT_LT(Score(*area, a, b), kAgreementScore);
    Template out;
    out.fill(0xA5);
    EXPECT_EQ(ConsolidateEnrollment(*area, out.data(), a.data(), b.data(), c.data()), FeatureResult::kNoAgreement);
    // The fill must survive whole: a refused consolidation does not write even part of a template.
    for (const uint8_t byte : out) ASSERT_EQ(byte, 0xA5);
}

// The two fixture pairs lie on either side of kAgreementScore, so moving the threshold by one in
// either direction breaks this test.
TEST(ConsolidateEnrollment, AgreementStartsAtScore170) {
    auto area = NewArea();
    // The third impression must agree with neither of the others; otherwise another row of the
    // agreement table would decide the result.
    const Record unrelated = ImpressionRecord({9001, 5, 10, 3});
    for (const ScoredPair& p : {kScore170, kScore169}) {
        const Record a = ImpressionRecord(p.a), b = ImpressionRecord(p.b);
        // The pairs are chosen for their exact scores. If a change to the matcher or to the
        // synthetic impressions shifts a score, the test stops here with the cause instead of
        // failing further down.
        ASSERT_EQ(Score(*area, a, b), p.score) << "the fixture no longer scores " << p.score;
        ASSERT_LT(Score(*area, a, unrelated), kAgreementScore);
        ASSERT_LT(Score(*area, b, unrelated), kAgreementScore);
        Template out;
        out.fill(0xA5);
        const FeatureResult result = ConsolidateEnrollment(*area, out.data(), a.data(), b.data(), unrelated.data());
        // At 169 none of the three pairs agrees, so the call has to fail; only the 170 pair goes
        // on to the checks below.
        if (p.score < kAgreementScore) {
            EXPECT_EQ(result, FeatureResult::kNoAgreement);
            continue;
        }
        // A is merged into B; at 170 the merge is not made, so the record is B itself.
        ASSERT_EQ(result, FeatureResult::kOk);
        EXPECT_EQ(out, Assembled(b));
    }
}

TEST(ConsolidateEnrollment, TakesTheConsensusWhenOneForms) {
    auto area = NewArea();
    const Record a = ImpressionRecord({3, 1, 15, 3, Part::kWhole, 4, 6, -5});
    const Record b = ImpressionRecord({3, 2, 15, 3, Part::kWhole, -6, -8, 3});
    const Record c = ImpressionRecord({3, 3, 15, 3, Part::kWhole, 2, 0, 9});
    // The consensus replaces the first record passed in, so a copy of A is used and a itself stays
    // fit for the real call.
    Record consensus = a;
    ASSERT_EQ(BuildConsensusRecord(ConsolidationWorkOf(*area).matcher, ConsolidationWorkOf(*area).consensus, consensus.data(), b.data(), c.data()), FeatureResult::kOk);
    Template out{};
    ASSERT_EQ(ConsolidateEnrollment(*area, out.data(), a.data(), b.data(), c.data()), FeatureResult::kOk);
    EXPECT_EQ(out, Assembled(consensus));
    // out[3] is the number of minutiae, and their six-byte slots start at byte 4. The byte checked
    // is the fourth of each slot: out[7] for the first, out[13] for the second. Its low four bits
    // must be 8 for every minutia of this consensus.
    for (size_t i = 0; i < out[3]; ++i) EXPECT_EQ(out[4 + 6 * i + 3] & 15, 8) << i;
}

TEST(ConsolidateEnrollment, RefusesMissingBuffers) {
    auto area = NewArea();
    const Record a = ImpressionRecord({3, 1, 15, 3});
    Template out{};
    // One call lacks the output and the other the second record; both must be reported as a result
    // code.
    EXPECT_EQ(ConsolidateEnrollment(*area, nullptr, a.data(), a.data(), a.data()), FeatureResult::kMissingBuffer);
    EXPECT_EQ(ConsolidateEnrollment(*area, out.data(), a.data(), nullptr, a.data()), FeatureResult::kMissingBuffer);
}

// Arbitrary bytes, records that decode with arbitrary minutiae, and damaged
// copies of real impressions: never an overrun (the sanitizer build checks),
// the inputs stay as they were, and out is written only with a template.
TEST(ConsolidateEnrollment, ArbitraryRecordsNeverOverrunOrChangeTheInputs) {
    auto area = NewArea();
    // The fixed seed gives the same records in every run, so the iteration number in a failure is
    // enough to reproduce it.
    synthetic::Rng rng(77);
    for (int iteration = 0; iteration < 240; ++iteration) {
        std::array<Record, 3> r;
        // Kind 0 is pure noise, kind 1 noise with a valid count and valid types, kind 2
        // impressions with damaged bytes, and kind 3 the same impressions undamaged. Each gets 60
        // of the 240 iterations.
        const int kind = iteration % 4;
        for (int i = 0; i < 3; ++i) {
            Record& rec = r[static_cast<size_t>(i)];
            if (kind == 0) {
                for (uint8_t& byte : rec) byte = static_cast<uint8_t>(rng.Next());
            } else if (kind == 1) {
                for (uint8_t& byte : rec) byte = static_cast<uint8_t>(rng.Next());
                // The count stays at 60 or below because a record that claims 61 is refused before
                // its minutiae are looked at.
                rec[3] = static_cast<uint8_t>(rng.Range(6, 60));
                for (int k = 0; k < rec[3]; ++k) {
                    uint8_t* slot = rec.data() + 4 + 6 * k;
                    // Replaces bits 4 and 5, the type, with 1 or 2 and keeps the rest: 0xFF
                    // becomes 0xCF, then 0xEF for type 2. Left random, the type would often be 3,
                    // and the whole record would be refused.
                    slot[2] = static_cast<uint8_t>((slot[2] & 0xCF) | (rng.Range(1, 2) << 4));
                    slot[5] = static_cast<uint8_t>(rng.Range(0, 255));
                }
            } else {
                // The first value is the same for all three records of an iteration, while the
                // second differs for each: iteration 6 gives 1 with 18, 19 and 20. The three are
                // thus different impressions of one finger and have a chance to agree.
                rec = ImpressionRecord({static_cast<uint64_t>(iteration / 4), static_cast<uint64_t>(iteration * 3 + i),
                                        rng.Range(0, 40), rng.Range(0, 8), Part::kWhole, rng.Range(-20, 20),
                                        rng.Range(-30, 30), rng.Range(-30, 30)});
                const int damage = kind == 2 ? rng.Range(1, 12) : 0;
                // Bytes 4 to 363 are the sixty six-byte slots, so the damage hits minutiae and
                // leaves the count in byte 3 alone.
                for (int d = 0; d < damage; ++d)
                    rec[static_cast<size_t>(rng.Range(4, 363))] = static_cast<uint8_t>(rng.Next());
            }
        }
        const std::array<Record, 3> r0 = r;
        Template out;
        out.fill(0xA5);
        const FeatureResult result = ConsolidateEnrollment(*area, out.data(), r[0].data(), r[1].data(), r[2].data());
        // Checked before looking at the result, so it holds for refused and accepted input alike.
        ASSERT_EQ(r, r0) << iteration;
        if (!Succeeded(result)) {
            for (const uint8_t byte : out) ASSERT_EQ(byte, 0xA5) << iteration;
            continue;
        }
        // Whatever the input was, a template reported as made must decode again, carry the current
        // version, and hold the checksum of its own bytes.
        MinutiaList list;
        ASSERT_EQ(DecodeRecord(out.data(), list, nullptr), FeatureResult::kOk) << iteration;
        EXPECT_EQ(out[2], kRecordVersion);
        EXPECT_EQ(ReadLe16(out.data() + FingerTemplate::kChecksumOffset), TemplateChecksum(out.data()));
    }
}

}  // namespace
}  // namespace quorvane
