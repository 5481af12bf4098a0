// SPDX-License-Identifier: Apache-2.0
// The names and builders the consolidation tests share: impressions of
// synthetic fingers, minutia lists and match results, a fresh area, scores
// and the impression pairs that score exactly at the thresholds.
// Each test file that includes it has its own copy.
#pragma once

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

// The score of two records, as MatchRecords gives it.
inline int32_t Score(WorkArea& area, const Record& reference, const Record& probe) {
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

}  // namespace
}  // namespace quorvane
