// SPDX-License-Identifier: Apache-2.0
// What the matcher builds on the pair tables: the small geometry tables, the
// bounding-box centre, the reference bucket index and the prepared reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <vector>

#include "core/geometry.h"
#include "match/matcher.h"
#include "match/pair_tables.h"
#include "match/small_tables.h"
#include "support/match_support.h"
#include "support/synthetic_records.h"

namespace quorvane {
namespace {

using matchtest::List;
using matchtest::M;
using matchtest::TestArea;

TEST(SmallTables, AgreeWithTheGeometryTheyStandFor) {
    // 400 and 14400 are the squares of 20 and 120, the shortest and longest linked lengths, so
    // each squared distance a link can have is compared.
    for (int32_t n = 400; n <= 14400; ++n) ASSERT_EQ(PairLength(n), IntegerSqrt(n)) << n;
    for (int32_t v = kWrapLow; v < kWrapLow + 640; ++v) ASSERT_EQ(WrapSmall(v), WrapDirection(v)) << v;
}

TEST(BoundingBoxCentre, HalvesTruncateTowardZero) {
    // Starting from 7 shows that the empty list writes zeros and does not just leave the outputs
    // alone.
    int32_t cx = 7, cy = 7;
    EXPECT_FALSE(BoundingBoxCentre(MinutiaList{}, cx, cy));
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cy, 0);
    EXPECT_TRUE(BoundingBoxCentre(List({M(10, 20)}), cx, cy));
    EXPECT_EQ(cx, 10);
    EXPECT_EQ(cy, 20);
    EXPECT_TRUE(BoundingBoxCentre(List({M(-3, 5), M(0, 8), M(-1, 100)}), cx, cy));
    // (-3 + 0) / 2 is -1.5 and gives -1, where rounding down would give -2. In y, (5 + 100) / 2
    // gives 52; the middle value 8 plays no part, as only the box counts.
    EXPECT_EQ(cx, -1);
    EXPECT_EQ(cy, 52);
}

// Entries near a probe pair by the index: within 10 steps in both angles and
// 12 pixels in length.
std::vector<int> IndexedNear(const MatcherTables& t, int length, int a, int b) {
    const PairBucketIndex& index = t.bucketIndex;
    std::vector<int> near;
    // Position a in firstAt stands for angle a - 10, so 21 buckets cover a - 10 to a + 10 in one
    // run without wrapping. For a = 235 they reach angle 245, which is 5.
    for (int p = index.firstAt[a]; p < index.firstAt[a + 21]; ++p)
        if (std::abs(index.lengthAt[p] - length) <= 12 && AngularDifference(index.secondAt[p], b) <= 10)
            near.push_back(index.entryAt[p]);
    // The index yields entries in bucket order, while the expected lists ascend by entry number.
    // Duplicates are kept, so an entry found twice fails the comparison.
    std::sort(near.begin(), near.end());
    return near;
}

TEST(IndexReferencePairs, FindsExactlyTheEntriesNearAProbePair) {
    WorkArea& area = TestArea();
    MatcherTables& t = MatcherTablesOf(area);
    ClearMatcher(t);
    t.reference = synthetic::Finger(9, 50);
    ASSERT_TRUE(PrepareReference(t));
    for (int length = 20; length <= 120; length += 7) {
        for (int a = 0; a < 240; a += 13) {
            for (int b = 5; b < 240; b += 17) {
                std::vector<int> expected;
                // A plain scan over all entries gives the expected answer without using the index.
                for (int e = 0; e < t.referencePairCount; ++e) {
                    const PairEntry& pe = t.referencePairs[e];
                    if (std::abs(pe.length - length) <= 12 && AngularDifference(a, pe.angleFirst) <= 10 &&
                        AngularDifference(b, pe.angleSecond) <= 10)
                        expected.push_back(e);
                }
                ASSERT_EQ(IndexedNear(t, length, a, b), expected) << length << " " << a << " " << b;
            }
        }
    }
}

TEST(IndexReferencePairs, AnglesNearTheWrapAndLengthRunEnds) {
    WorkArea& area = TestArea();
    MatcherTables& t = MatcherTablesOf(area);
    ClearMatcher(t);
    // The last four fields are length, segment, angleFirst and angleSecond. Both directions of a
    // pair stand side by side and lengths ascend, as in the tables BuildPairTable fills.
    t.referencePairs[0] = PairEntry{0, 1, 30, 0, 5, 100};
    t.referencePairs[1] = PairEntry{1, 0, 30, 120, 100, 5};
    t.referencePairs[2] = PairEntry{0, 2, 120, 0, 235, 110};
    t.referencePairs[3] = PairEntry{2, 0, 120, 120, 110, 235};
    t.referencePairCount = 4;
    IndexReferencePairs(t);
    // 5 is within 10 steps of 235..15, 235 of 225..5.
    EXPECT_EQ(IndexedNear(t, 30, 235, 100), std::vector<int>{0});
    EXPECT_EQ(IndexedNear(t, 30, 15, 90), std::vector<int>{0});
    EXPECT_EQ(IndexedNear(t, 30, 16, 90), std::vector<int>{});
    EXPECT_EQ(IndexedNear(t, 30, 234, 89), std::vector<int>{});
    EXPECT_EQ(IndexedNear(t, 30, 100, 5), std::vector<int>{1});
    EXPECT_EQ(IndexedNear(t, 120, 5, 110), std::vector<int>{2});
    // All three limits are met exactly: 120 - 108 = 12 in length, 235 - 225 = 10 and 120 - 110 =
    // 10 in the angles. The next line goes one pixel too far.
    EXPECT_EQ(IndexedNear(t, 108, 225, 120), std::vector<int>{2});
    EXPECT_EQ(IndexedNear(t, 107, 235, 110), std::vector<int>{});
    EXPECT_EQ(IndexedNear(t, 132, 110, 235), std::vector<int>{3});
    EXPECT_EQ(IndexedNear(t, 133, 110, 235), std::vector<int>{});
    EXPECT_EQ(IndexedNear(t, 42, 5, 100), std::vector<int>{0});
    EXPECT_EQ(IndexedNear(t, 43, 5, 100), std::vector<int>{});
    EXPECT_EQ(IndexedNear(t, 255, 5, 100), std::vector<int>{});
}

TEST(PrepareReference, FailsWithoutNeighbourPairs) {
    WorkArea& area = TestArea();
    MatcherTables& t = MatcherTablesOf(area);
    ClearMatcher(t);
    EXPECT_FALSE(PrepareReference(t)) << "empty list";
    t.reference = List({M(0, 0), M(200, 0), M(0, 200)});
    EXPECT_FALSE(PrepareReference(t)) << "all farther than 120 pixels";
    EXPECT_EQ(t.referencePairCount, 0);
    // The centre is set even though the preparation fails: the box runs from 0 to 200 on both
    // axes.
    EXPECT_EQ(t.referenceCentreX, 100);
    EXPECT_EQ(t.referenceCentreY, 100);
    // Only the first two minutiae link, and the pair is stored in both directions, hence 2
    // entries. The third is there because a table needs at least three minutiae.
    t.reference = List({M(0, 0), M(30, 0), M(0, 200)});
    EXPECT_TRUE(PrepareReference(t));
    EXPECT_EQ(t.referencePairCount, 2);
}

}  // namespace
}  // namespace quorvane
