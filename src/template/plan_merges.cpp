// SPDX-License-Identifier: Apache-2.0
#include "template/consolidation.h"

namespace quorvane {

namespace {

constexpr int32_t A = 0, B = 1, C = 2, kNone = -1;

// Indexed by agreeAB << 2 | agreeAC << 1 | agreeBC. The target is the
// impression that agrees with both others (A first); when only one pair
// agrees, the earlier impression of it is merged into the later.
constexpr MergePlan kPlans[8] = {
    {kNone, {kNone, kNone}, 0},  // no agreement: no template
    {C, {B, kNone}, 1},          // BC
    {C, {A, kNone}, 1},          // AC
    {C, {A, B}, 2},              // AC, BC
    {B, {A, kNone}, 1},          // AB
    {B, {A, C}, 2},              // AB, BC
    {A, {B, C}, 2},              // AB, AC
    {A, {B, C}, 2},              // all three
};

}  // namespace

MergePlan PlanMerges(bool agreeAB, bool agreeAC, bool agreeBC) {
    return kPlans[(agreeAB ? 4 : 0) | (agreeAC ? 2 : 0) | (agreeBC ? 1 : 0)];
}

}  // namespace quorvane
