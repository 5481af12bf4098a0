// SPDX-License-Identifier: Apache-2.0
// The names the consensus tests share and their Area: a fresh area whose
// ConsensusWork starts cleared. Each test file that includes it has its own copy.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "match/matcher.h"
#include "support/consolidation_fixtures.h"
#include "support/minutia_lists.h"
#include "support/synthetic_records.h"
#include "template/consensus/consensus.h"
#include "template/consolidation_work.h"

namespace quorvane {
namespace {

using test::List;
using test::M;
using test::Pairs;
using test::SameMinutia;

struct Area {
    std::unique_ptr<WorkArea> area = std::make_unique<WorkArea>();
    MatcherTables& matcher = ConsolidationWorkOf(*area).matcher;
    ConsensusWork& w = ConsolidationWorkOf(*area).consensus;
    Area() { w = ConsensusWork{}; }
};

}  // namespace
}  // namespace quorvane
