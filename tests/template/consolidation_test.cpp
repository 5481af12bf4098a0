// Consolidation of three impressions: the list-level merge on constructed
// lists and match results, the preference of a merged record, the merge of
// one record into another at its score threshold, and the whole consolidation
// for every agreement pattern, the consensus path, and arbitrary input.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "core/byte_order.h"
#include "match/matcher.h"
#include "support/consolidation_fixtures.h"
#include "support/minutia_lists.h"
#include "support/synthetic_records.h"
#include "template/consensus/consensus.h"
#include "template/consolidation.h"
#include "template/consolidation_work.h"
#include "template/format/template_format.h"
#include "template/merge/merge.h"

namespace quorvane {
namespace {

using consolidation_fixtures::ImpressionRecord;
using consolidation_fixtures::ImpressionSpec;
using consolidation_fixtures::Part;
using test::List;
using test::M;
using test::Pairs;
using test::SameMinutia;
using synthetic::Record;
using Template = std::array<uint8_t, FingerTemplate::kSize>;

std::unique_ptr<WorkArea> NewArea() { return std::make_unique<WorkArea>(); }

// ---------------------------------------------------------------- MergeMinutiae

struct Merge {
    std::unique_ptr<WorkArea> area = NewArea();
    MinutiaList target{}, source{};
    uint8_t targetQuality[kMaxMinutiae] = {}, sourceQuality[kMaxMinutiae] = {};
    MatchResult match{};
    int32_t cx = 0, cy = 0;

    void Target(std::initializer_list<std::pair<Minutia, int>> minutiae) {
        for (const auto& [m, q] : minutiae) {
            targetQuality[target.count] = static_cast<uint8_t>(q);
            target.minutiae[target.count++] = m;
        }
    }
    void Source(std::initializer_list<Minutia> minutiae) {
        for (const Minutia& m : minutiae) {
            sourceQuality[source.count] = 8;
            source.minutiae[source.count++] = m;
        }
    }
    void Run() { MergeMinutiae(ConsolidationWorkOf(*area).merge, target, targetQuality, source, sourceQuality, cx, cy, match); }

    std::vector<std::pair<int, int>> Positions() const {
        std::vector<std::pair<int, int>> p;
        for (int i = 0; i < target.count; ++i) p.emplace_back(target.minutiae[i].x, target.minutiae[i].y);
        return p;
    }
    std::vector<int> Qualities() const { return std::vector<int>(targetQuality, targetQuality + target.count); }
};

TEST(MergeMinutiae, MapsTheSourceBackByTheInverseOfTheAlignment) {
    struct Case {
        int rotation, dx, dy, cx, cy;
        Minutia source;
        int x, y, direction;
    } cases[] = {
        {0, 5, -3, 50, 60, M(50, 60, 17), 45, 63, 17},
        {60, 0, 0, 100, 100, M(110, 100, 70), 100, 90, 10},
        {60, 0, 0, 100, 100, M(100, 95, 30), 95, 100, 210},
        {30, 0, 0, 100, 100, M(110, 100, 30), 107, 93, 0},   // 115850 / 16384 rounds to 7
        {120, 4, 4, 0, 0, M(14, 4, 0), -10, 0, 120},
    };
    for (const Case& c : cases) {
        Merge m;
        m.Target({{M(500, 500), 8}});
        m.Source({c.source});
        m.match.rotation = static_cast<int16_t>(c.rotation);
        m.match.dx = static_cast<int16_t>(c.dx);
        m.match.dy = static_cast<int16_t>(c.dy);
        m.cx = c.cx;
        m.cy = c.cy;
        m.Run();
        EXPECT_EQ(m.source.minutiae[0].x, c.x) << "rotation " << c.rotation;
        EXPECT_EQ(m.source.minutiae[0].y, c.y) << "rotation " << c.rotation;
        EXPECT_EQ(m.source.minutiae[0].direction, c.direction) << "rotation " << c.rotation;
    }
}

TEST(MergeMinutiae, AveragesMatchedPairsAndRaisesTheirQualityUpTo15) {
    Merge m;
    m.Target({{M(10, 10, 230, 2, 20 << 6 | 10), 14}, {M(-10, -10, 100), 8}});
    m.Source({M(13, 13, 10, 1, 30 << 6 | 3), M(-13, -13, 104)});
    m.match = Pairs({{0, 0}, {1, 1}});
    m.Run();
    ASSERT_EQ(m.target.count, 2);
    // (3 * 10 + 13) * 4 = 172, plus 8, / 16 = 11; -172 - 8 = -180, / 16 = -11.
    EXPECT_TRUE(SameMinutia(m.target.minutiae[0], M(11, 11, 235, 2, 23 << 6 | 8)));
    EXPECT_TRUE(SameMinutia(m.target.minutiae[1], M(-11, -11, 101)));
    EXPECT_EQ(m.Qualities(), (std::vector<int>{15, 11}));
    EXPECT_EQ(m.sourceQuality[0], 0x80 | 8);
    EXPECT_EQ(m.sourceQuality[1], 0x80 | 8);
}

TEST(MergeMinutiae, AveragesATargetMinutiaOncePerPair) {
    Merge m;
    m.Target({{M(0, 0, 0), 10}});
    m.Source({M(16, 0, 0), M(16, 0, 0)});
    m.match = Pairs({{0, 0}, {1, 0}});
    m.Run();
    // 0 -> 4 -> (12 + 16) / 4 = 7; the quality is raised twice and capped.
    EXPECT_EQ(m.target.minutiae[0].x, 7);
    EXPECT_EQ(m.Qualities(), (std::vector<int>{15}));
}

// Four matched corners of a 100-pixel square (matched octagon x, y 0..100,
// inner 25..75; x + y 0..200, inner 50..150; x - y -100..100, inner -50..50)
// and unmatched target minutiae inside and outside.
TEST(MergeMinutiae, LowersUnmatchedMinutiaeInTheMatchedAreaAndRefillsAShortList) {
    Merge m;
    m.Target({{M(0, 0), 8}, {M(100, 0), 8}, {M(0, 100), 8}, {M(100, 100), 8},
              {M(50, 50), 8},   // inner: -2
              {M(10, 50), 8},   // matched area only: -1
              {M(150, 50), 8},  // outside: unchanged
              {M(50, 52), 1},   // inner: 0, dropped
              {M(10, 60), 2},   // -1: 1, dropped
              {M(60, 50), 3},   // -2: 1, dropped
              {M(52, 50), 0}, {M(54, 50), 2}, {M(56, 50), 1}});  // all 0, dropped
    m.Source({M(0, 0), M(100, 0), M(0, 100), M(100, 100)});
    m.match = Pairs({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    m.Run();
    // 7 kept; fewer than 10: the dropped ones of quality 1, then of quality 0, up to 12.
    EXPECT_EQ(m.Positions(), (std::vector<std::pair<int, int>>{{0, 0}, {100, 0}, {0, 100}, {100, 100}, {50, 50},
                                                                {10, 50}, {150, 50}, {10, 60}, {60, 50}, {50, 52},
                                                                {52, 50}, {54, 50}}));
    EXPECT_EQ(m.Qualities(), (std::vector<int>{11, 11, 11, 11, 6, 7, 8, 1, 1, 0, 0, 0}));
}

TEST(MergeMinutiae, RefillsOnlyBelowTenMinutiae) {
    Merge m;
    m.Target({{M(0, 0), 8}, {M(100, 0), 8}, {M(0, 100), 8}, {M(100, 100), 8}, {M(150, 0), 8}, {M(150, 20), 8},
              {M(150, 40), 8}, {M(150, 60), 8}, {M(150, 80), 8}, {M(150, 100), 8}, {M(50, 50), 1}});
    m.Source({M(0, 0), M(100, 0), M(0, 100), M(100, 100)});
    m.match = Pairs({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    m.Run();
    EXPECT_EQ(m.target.count, 10);
}

struct AdditionCase {
    const char* what;
    Minutia source;
    bool added;
};

TEST(MergeMinutiae, AddsSourceMinutiaeOutsideTheWidenedTargetAreaApartFromKeptOnes) {
    // Target square: widened to x, y -5..105, x + y -3..203, x - y -103..103.
    const AdditionCase square[] = {
        {"x 105 is inside the margin", M(105, 50), false},
        {"x 106 is outside", M(106, 50), true},
        {"y -5 is inside", M(50, -5), false},
        {"y -6 is outside", M(50, -6), true},
        {"squared distance 121 from a kept minutia", M(111, 100), false},
        {"squared distance 122", M(111, 101), true},
    };
    for (const AdditionCase& c : square) {
        Merge m;
        m.Target({{M(0, 0), 8}, {M(100, 0), 8}, {M(0, 100), 8}, {M(100, 100), 8}});
        m.Source({c.source});
        m.Run();
        EXPECT_EQ(m.target.count, c.added ? 5 : 4) << c.what;
        if (c.added) {
            EXPECT_EQ(m.targetQuality[4], 4) << c.what;
            EXPECT_TRUE(SameMinutia(m.target.minutiae[4], c.source)) << c.what;
        }
    }
    // Target diamond: x + y 50..150 widened to 47..153, x - y -50..50 to -53..53.
    const AdditionCase diamond[] = {
        {"x + y 153 is inside", M(76, 77), false},
        {"x + y 154 is outside", M(77, 77), true},
        {"x - y 53 is inside", M(76, 23), false},
        {"x - y 54 is outside", M(77, 23), true},
    };
    for (const AdditionCase& c : diamond) {
        Merge m;
        m.Target({{M(50, 0), 8}, {M(0, 50), 8}, {M(100, 50), 8}, {M(50, 100), 8}});
        m.Source({c.source});
        m.Run();
        EXPECT_EQ(m.target.count, c.added ? 5 : 4) << c.what;
    }
}

TEST(MergeMinutiae, AddsNeighbouringSourceMinutiaeTogetherButNoMatchedOne) {
    Merge m;
    m.Target({{M(0, 0), 8}, {M(100, 0), 8}, {M(0, 100), 8}, {M(100, 100), 8}, {M(50, 50), 8}});
    m.Source({M(200, 50, 10, 2, 77), M(201, 50, 20), M(50, 50), M(-100, -100)});
    m.match = Pairs({{3, 4}});  // the far source minutia 3 is matched with the middle one
    m.Run();
    EXPECT_EQ(m.Positions(), (std::vector<std::pair<int, int>>{
                                 {0, 0}, {100, 0}, {0, 100}, {100, 100}, {13, 13}, {200, 50}, {201, 50}}));
    EXPECT_EQ(m.target.minutiae[5].type, 2);
    EXPECT_EQ(m.target.minutiae[5].attributes, 77);
}

TEST(MergeMinutiae, AddsNothingToSixtyKeptMinutiae) {
    for (const int kept : {kMaxMinutiae, kMaxMinutiae - 2}) {
        Merge m;
        for (int i = 0; i < kept; ++i) {
            m.targetQuality[i] = 8;
            m.target.minutiae[m.target.count++] = M(i % 8 * 20, i / 8 * 20);
        }
        m.Source({M(400, 0), M(400, 100), M(400, 200)});
        m.Run();
        EXPECT_EQ(m.target.count, kMaxMinutiae);
    }
}

TEST(MergeMinutiae, HostileCoordinatesAndAlignmentStayDefined) {
    Merge m;
    m.Target({{M(INT32_MIN, INT32_MAX, 239, 2, -1), 255}, {M(INT32_MAX, INT32_MIN), 0}});
    m.Source({M(INT32_MAX, INT32_MAX, 5), M(INT32_MIN, INT32_MIN, 200)});
    m.match = Pairs({{0, 0}, {1, 1}, {7, 0}, {0, -3}});  // positions outside the lists take no part
    m.match.pairCount = 4;
    m.match.rotation = -7;
    m.match.dx = INT16_MIN;
    m.match.dy = INT16_MAX;
    m.cx = INT32_MIN;
    m.cy = INT32_MAX;
    m.Run();
    EXPECT_LE(m.target.count, kMaxMinutiae);
}

// ---------------------------------------------------------------- PreferMerged

Record RecordWithQualities(int n, int qualitySum) {
    MinutiaList list{};
    uint8_t quality[kMaxMinutiae] = {};
    for (int i = 0; i < n; ++i) {
        list.minutiae[list.count++] = M(10 * i, 5 * i, i, 1);
        const int q = qualitySum - 15 * i;
        quality[i] = static_cast<uint8_t>(q > 15 ? 15 : q < 0 ? 0 : q);
    }
    Record r{};
    EXPECT_EQ(EncodeRecord(list, quality, r.data()), FeatureResult::kOk);
    return r;
}

TEST(PreferMerged, MoreMinutiaeOrANibbleSumLargerByMoreThanFour) {
    struct Case {
        int oldCount, oldSum, mergedCount, mergedSum;
        bool preferred;
    } cases[] = {
        {10, 80, 11, 0, true},    // more minutiae
        {10, 80, 10, 84, false},  // larger by exactly 4
        {10, 80, 10, 85, true},   // by 5
        {10, 80, 9, 85, true},    // fewer minutiae but a larger sum
        {10, 80, 9, 84, false},
        {10, 80, 10, 80, false},
    };
    for (const Case& c : cases) {
        const Record old = RecordWithQualities(c.oldCount, c.oldSum);
        const Record merged = RecordWithQualities(c.mergedCount, c.mergedSum);
        EXPECT_EQ(PreferMerged(old.data(), merged.data()), c.preferred)
            << c.oldCount << "/" << c.oldSum << " against " << c.mergedCount << "/" << c.mergedSum;
    }
}

TEST(PreferMerged, ReadsNoFurtherThanTheRecordForAnyCountByte) {
    std::vector<uint8_t> old(kRecordSize, 0xFF), merged(kRecordSize, 0xFF);
    old[3] = 255;
    merged[3] = 255;
    EXPECT_FALSE(PreferMerged(old.data(), merged.data()));
}

// ---------------------------------------------------------------- MergeRecords

int32_t Score(WorkArea& area, const Record& reference, const Record& probe) {
    int32_t s = -1;
    MatchRecords(area, reference.data(), probe.data(), &s);
    return s;
}

// Pairs of impressions of one finger whose comparison scores exactly the
// value named (the second impression shows a third of the finger, turned and
// shifted, with spurious minutiae).
struct ScoredPair {
    int32_t score;
    ImpressionSpec a, b;
};
const ScoredPair kScore220{220, {5, 36, 10, 3}, {5, 1123, 66, 12, Part::kWhole, 5, -6, 0}};
const ScoredPair kScore219{219, {5, 39, 10, 3}, {5, 1216, 69, 12, Part::kWhole, 8, -3, 0}};
const ScoredPair kScore170{170, {80, 637, 10, 3}, {80, 19754, 67, 12, Part::kWhole, -3, 0, 0}};
const ScoredPair kScore169{169, {155, 1236, 10, 3}, {155, 38323, 66, 12, Part::kWhole, 8, 4, 0}};

TEST(MergeRecords, MergesFromScore220On) {
    auto area = NewArea();
    for (const ScoredPair& p : {kScore220, kScore219}) {
        const Record source = ImpressionRecord(p.a), target0 = ImpressionRecord(p.b);
        ASSERT_EQ(Score(*area, source, target0), p.score) << "the fixture no longer scores " << p.score;
        Record target = target0;
        const Record source0 = source;
        EXPECT_EQ(MergeRecords(ConsolidationWorkOf(*area).matcher, ConsolidationWorkOf(*area).merge, source.data(), target.data()), p.score);
        EXPECT_EQ(source, source0);
        if (p.score < kMergeScore) {
            EXPECT_EQ(target, target0);
            continue;
        }
        EXPECT_NE(target, target0);
        MinutiaList list;
        uint8_t quality[kMaxMinutiae];
        ASSERT_EQ(DecodeRecord(target.data(), list, quality), FeatureResult::kOk);
        int confirmed = 0;
        for (int i = 0; i < list.count; ++i) {
            confirmed += quality[i] >= 11;
            EXPECT_TRUE(quality[i] <= 1 || quality[i] == 4 || (quality[i] >= 6 && quality[i] <= 8) || quality[i] >= 11)
                << "quality " << int{quality[i]};
        }
        EXPECT_GT(confirmed, 0);
    }
}

TEST(MergeRecords, ScoresZeroAndWritesNothingWhenARecordDoesNotDecode) {
    auto area = NewArea();
    const Record good = ImpressionRecord({3, 1, 10, 3});
    Record badCount = good, badType = good;
    badCount[3] = 61;
    badType[4 + 6 * 2 + 2] = static_cast<uint8_t>(badType[4 + 6 * 2 + 2] | 0x30);  // type 3
    for (const Record& bad : {badCount, badType}) {
        Record target = good;
        EXPECT_EQ(MergeRecords(ConsolidationWorkOf(*area).matcher, ConsolidationWorkOf(*area).merge, bad.data(), target.data()), 0);
        EXPECT_EQ(target, good);
        Record badTarget = bad;
        EXPECT_EQ(MergeRecords(ConsolidationWorkOf(*area).matcher, ConsolidationWorkOf(*area).merge, good.data(), badTarget.data()), 0);
        EXPECT_EQ(badTarget, bad);
    }
}

TEST(MergeInto, ReplacesTheTargetWhenTheMergedRecordIsPreferred) {
    auto area = NewArea();
    const Record whole = ImpressionRecord({21, 4, 10, 2});
    const Record left = ImpressionRecord({21, 5, 10, 2, Part::kLeft, 3, 4, -2});
    Record target = left;
    ConsolidationWork& w = ConsolidationWorkOf(*area);
    MergeInto(w.matcher, w.merge, w.mergeCopy, whole.data(), target.data());
    EXPECT_GT(target[3], left[3]);  // the right side came in from the whole impression

    // Below 220 nothing changes.
    const Record source = ImpressionRecord(kScore219.a), target0 = ImpressionRecord(kScore219.b);
    Record kept = target0;
    MergeInto(w.matcher, w.merge, w.mergeCopy, source.data(), kept.data());
    EXPECT_EQ(kept, target0);
}

// -------------------------------------------------------- ConsolidateEnrollment

Template Assembled(const Record& record) {
    auto area = NewArea();
    Template t{};
    EXPECT_EQ(AssembleTemplate(TemplateEncoderWorkOf(*area), record.data(), t.data()), FeatureResult::kOk);
    return t;
}

// A triple of impressions and the consolidation that the agreement table
// prescribes for it: the merges (source into target) in order, and the target.
struct RowCase {
    const char* row;
    std::array<ImpressionSpec, 3> impressions;
    std::array<bool, 3> agree;  // AB, AC, BC
    std::vector<std::pair<int, int>> merges;
    int final;
};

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
        std::array<Record, 3> copies = r;
        ASSERT_NE(BuildConsensusRecord(ConsolidationWorkOf(*area).matcher, ConsolidationWorkOf(*area).consensus, copies[0].data(), copies[1].data(), copies[2].data()), FeatureResult::kOk) << c.row;

        // What the table prescribes, step by step.
        std::array<Record, 3> expected = r;
        for (const auto& [source, target] : c.merges)
            MergeInto(ConsolidationWorkOf(*area).matcher, ConsolidationWorkOf(*area).merge, ConsolidationWorkOf(*area).mergeCopy, expected[static_cast<size_t>(source)].data(), expected[static_cast<size_t>(target)].data());
        const Template want = Assembled(expected[static_cast<size_t>(c.final)]);

        Template out;
        out.fill(0xA5);
        ASSERT_EQ(ConsolidateEnrollment(*area, out.data(), r[0].data(), r[1].data(), r[2].data()), FeatureResult::kOk) << c.row;
        EXPECT_EQ(out, want) << c.row;
        EXPECT_EQ(r, r0) << c.row << ": the caller's records changed";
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
    for (const uint8_t byte : out) ASSERT_EQ(byte, 0xA5);
}

TEST(ConsolidateEnrollment, AgreementStartsAtScore170) {
    auto area = NewArea();
    const Record unrelated = ImpressionRecord({9001, 5, 10, 3});
    for (const ScoredPair& p : {kScore170, kScore169}) {
        const Record a = ImpressionRecord(p.a), b = ImpressionRecord(p.b);
        ASSERT_EQ(Score(*area, a, b), p.score) << "the fixture no longer scores " << p.score;
        ASSERT_LT(Score(*area, a, unrelated), kAgreementScore);
        ASSERT_LT(Score(*area, b, unrelated), kAgreementScore);
        Template out;
        out.fill(0xA5);
        const FeatureResult result = ConsolidateEnrollment(*area, out.data(), a.data(), b.data(), unrelated.data());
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
    Record consensus = a;
    ASSERT_EQ(BuildConsensusRecord(ConsolidationWorkOf(*area).matcher, ConsolidationWorkOf(*area).consensus, consensus.data(), b.data(), c.data()), FeatureResult::kOk);
    Template out{};
    ASSERT_EQ(ConsolidateEnrollment(*area, out.data(), a.data(), b.data(), c.data()), FeatureResult::kOk);
    EXPECT_EQ(out, Assembled(consensus));
    for (size_t i = 0; i < out[3]; ++i) EXPECT_EQ(out[4 + 6 * i + 3] & 15, 8) << i;
}

TEST(ConsolidateEnrollment, RefusesMissingBuffers) {
    auto area = NewArea();
    const Record a = ImpressionRecord({3, 1, 15, 3});
    Template out{};
    EXPECT_EQ(ConsolidateEnrollment(*area, nullptr, a.data(), a.data(), a.data()), FeatureResult::kMissingBuffer);
    EXPECT_EQ(ConsolidateEnrollment(*area, out.data(), a.data(), nullptr, a.data()), FeatureResult::kMissingBuffer);
}

// Arbitrary bytes, records that decode with arbitrary minutiae, and damaged
// copies of real impressions: never an overrun (the sanitizer build checks),
// the inputs stay as they were, and out is written only with a template.
TEST(ConsolidateEnrollment, ArbitraryRecordsNeverOverrunOrChangeTheInputs) {
    auto area = NewArea();
    synthetic::Rng rng(77);
    for (int iteration = 0; iteration < 240; ++iteration) {
        std::array<Record, 3> r;
        const int kind = iteration % 4;
        for (int i = 0; i < 3; ++i) {
            Record& rec = r[static_cast<size_t>(i)];
            if (kind == 0) {
                for (uint8_t& byte : rec) byte = static_cast<uint8_t>(rng.Next());
            } else if (kind == 1) {
                for (uint8_t& byte : rec) byte = static_cast<uint8_t>(rng.Next());
                rec[3] = static_cast<uint8_t>(rng.Range(6, 60));
                for (int k = 0; k < rec[3]; ++k) {
                    uint8_t* slot = rec.data() + 4 + 6 * k;
                    slot[2] = static_cast<uint8_t>((slot[2] & 0xCF) | (rng.Range(1, 2) << 4));
                    slot[5] = static_cast<uint8_t>(rng.Range(0, 255));
                }
            } else {
                rec = ImpressionRecord({static_cast<uint64_t>(iteration / 4), static_cast<uint64_t>(iteration * 3 + i),
                                        rng.Range(0, 40), rng.Range(0, 8), Part::kWhole, rng.Range(-20, 20),
                                        rng.Range(-30, 30), rng.Range(-30, 30)});
                const int damage = kind == 2 ? rng.Range(1, 12) : 0;
                for (int d = 0; d < damage; ++d)
                    rec[static_cast<size_t>(rng.Range(4, 363))] = static_cast<uint8_t>(rng.Next());
            }
        }
        const std::array<Record, 3> r0 = r;
        Template out;
        out.fill(0xA5);
        const FeatureResult result = ConsolidateEnrollment(*area, out.data(), r[0].data(), r[1].data(), r[2].data());
        ASSERT_EQ(r, r0) << iteration;
        if (!Succeeded(result)) {
            for (const uint8_t byte : out) ASSERT_EQ(byte, 0xA5) << iteration;
            continue;
        }
        MinutiaList list;
        ASSERT_EQ(DecodeRecord(out.data(), list, nullptr), FeatureResult::kOk) << iteration;
        EXPECT_EQ(out[2], kRecordVersion);
        EXPECT_EQ(ReadLe16(out.data() + FingerTemplate::kChecksumOffset), TemplateChecksum(out.data()));
    }
}

}  // namespace
}  // namespace quorvane
