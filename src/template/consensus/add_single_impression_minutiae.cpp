// SPDX-License-Identifier: Apache-2.0
#include "core/geometry.h"
#include "template/consensus/consensus.h"
#include "template/minutia_distance.h"

namespace quorvane {

namespace {

constexpr int64_t kPivotNearSquared = 40;       // a pivot minutia this close to a consensus one is a duplicate
constexpr int64_t kPivotAlikeSquared = 225;     // ... and this close when the directions are alike
constexpr int32_t kPivotAlikeDirection = 12;
constexpr int64_t kOtherNearSquared = 144;      // an H or J minutia this close is a duplicate

// Adds the output minutiae appended since the hull was last built to its
// vertices and wraps them again. The output stays below 60 whenever this
// runs, so the points stay within the hull's 61 inputs.
void RebuildHull(const MinutiaList& output, OutputHull& outputHull) {
    HullPointSet& hull = outputHull.points;
    for (int32_t i = outputHull.builtAt; i < output.count && hull.count < kHullMaxInput; ++i) {
        hull.x[hull.count] = output.minutiae[i].x;
        hull.y[hull.count] = output.minutiae[i].y;
        ++hull.count;
    }
    WrapConvexHull(hull);
    outputHull.builtAt = output.count;
}

bool PivotDuplicate(const MinutiaList& out, int32_t upTo, const Minutia& m) {
    for (int32_t i = 0; i < upTo; ++i) {
        const Minutia& o = out.minutiae[i];
        if (WithinSquaredDistance(o, m, kPivotNearSquared)) return true;
        if (WithinSquaredDistance(o, m, kPivotAlikeSquared) &&
            AngularDifference(o.direction, m.direction) <= kPivotAlikeDirection)
            return true;
    }
    return false;
}

bool OtherDuplicate(const MinutiaList& out, int32_t upTo, const Minutia& m) {
    for (int32_t i = 0; i < upTo; ++i)
        if (WithinSquaredDistance(out.minutiae[i], m, kOtherNearSquared)) return true;
    return false;
}

}  // namespace

void AddSingleImpressionMinutiae(const ImpressionLists& lists, const ConsensusRoles& roles, TakenFlags& takenFlags,
                                 MinutiaList& out, OutputHull& hull) {
    if (out.count >= kMaxMinutiae) return;

    hull.points.count = 0;
    hull.builtAt = 0;
    RebuildHull(out, hull);

    // The pivot: outside the hull and apart from the merged minutiae.
    const int32_t m1 = out.count;
    const MinutiaList& p = lists[roles.pivot];
    uint8_t* takenP = takenFlags[roles.pivot];
    for (int32_t i = 0; i < ListCount(p) && out.count < kMaxMinutiae; ++i) {
        const Minutia& m = p.minutiae[i];
        if (takenP[i] || PointInHull(hull.points, m.x, m.y)) continue;
        if (PivotDuplicate(out, m1, m)) continue;
        out.minutiae[out.count++] = m;
        takenP[i] = 1;
    }

    // Then H and J, each against the hull grown by what came before it.
    const int32_t others[2] = {roles.h, roles.j};
    for (const int32_t impression : others) {
        if (out.count >= kMaxMinutiae) return;
        RebuildHull(out, hull);
        const int32_t m2 = out.count;
        const MinutiaList& l = lists[impression];
        uint8_t* taken = takenFlags[impression];
        for (int32_t i = 0; i < ListCount(l) && out.count < kMaxMinutiae; ++i) {
            const Minutia& m = l.minutiae[i];
            if (taken[i] || PointInHull(hull.points, m.x, m.y)) continue;
            if (OtherDuplicate(out, m2, m)) continue;
            out.minutiae[out.count++] = m;
            taken[i] = 1;
        }
    }
}

}  // namespace quorvane
