// The names and builders the consolidation tests share: impressions of
// synthetic fingers, minutia lists and match results, and a fresh area.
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

}  // namespace
}  // namespace quorvane
