// SPDX-License-Identifier: Apache-2.0
#include "template/consensus/consensus.h"

namespace quorvane {

namespace {

int32_t PairCountOf(const MatchResult& r) {
    return r.pairCount < 0 ? 0 : r.pairCount > kMaxResultPairs ? kMaxResultPairs : r.pairCount;
}

// A pair whose positions lie in both lists (the matcher gives no other).
bool InLists(int32_t a, const MinutiaList& la, int32_t b, const MinutiaList& lb) {
    return a >= 0 && a < ListCount(la) && b >= 0 && b < ListCount(lb);
}

void Append(MinutiaList& out, const Minutia& m) { out.minutiae[out.count++] = m; }

}  // namespace

void MergeMatchedMinutiae(const ImpressionLists& lists, const MatchSlots& slots, const ConsensusRoles& roles,
                          TakenFlags& taken, MinutiaList& out) {
    const MinutiaList& p = lists[roles.pivot];
    const MinutiaList& h = lists[roles.h];
    const MinutiaList& j = lists[roles.j];
    uint8_t* takenP = taken[roles.pivot];
    uint8_t* takenH = taken[roles.h];
    uint8_t* takenJ = taken[roles.j];
    const MatchResult& r1 = slots[SlotIndex(roles.pivot, roles.h)].result;
    const MatchResult& r2 = slots[SlotIndex(roles.pivot, roles.j)].result;
    const MatchResult& rhj = slots[SlotIndex(roles.h, roles.j)].result;

    // Through the pivot and H: with J too when the pivot minutia is in a pair
    // with J; every pair appends one minutia.
    const int32_t n1 = PairCountOf(r1), n2 = PairCountOf(r2), nhj = PairCountOf(rhj);
    for (int32_t q1 = 0; q1 < n1 && out.count < kMaxMinutiae; ++q1) {
        const int32_t q = r1.referenceIndex[q1], v = r1.probeIndex[q1];
        if (!InLists(q, p, v, h)) continue;
        takenP[q] = 1;
        takenH[v] = 1;
        int32_t third = -1;
        for (int32_t q2 = 0; q2 < n2 && third < 0; ++q2)
            if (r2.referenceIndex[q2] == q && InLists(q, p, r2.probeIndex[q2], j)) third = r2.probeIndex[q2];
        if (third >= 0) {
            takenJ[third] = 1;
            Append(out, MergeThreeWay(p.minutiae[q], h.minutiae[v], j.minutiae[third]));
        } else {
            Append(out, MergeTwoWay(p.minutiae[q], h.minutiae[v]));
        }
    }

    // The pivot and J only.
    for (int32_t q2 = 0; q2 < n2 && out.count < kMaxMinutiae; ++q2) {
        const int32_t q = r2.referenceIndex[q2], v = r2.probeIndex[q2];
        if (!InLists(q, p, v, j) || takenP[q]) continue;
        takenP[q] = 1;
        takenJ[v] = 1;
        Append(out, MergeTwoWay(p.minutiae[q], j.minutiae[v]));
    }

    // H and J only; a pair with one side taken takes the other side too.
    for (int32_t q3 = 0; q3 < nhj && out.count < kMaxMinutiae; ++q3) {
        const int32_t a = rhj.referenceIndex[q3], b = rhj.probeIndex[q3];
        if (!InLists(a, h, b, j)) continue;
        if (takenH[a]) {
            takenJ[b] = 1;
        } else if (takenJ[b]) {
            takenH[a] = 1;
        } else {
            takenH[a] = 1;
            takenJ[b] = 1;
            Append(out, MergeTwoWay(h.minutiae[a], j.minutiae[b]));
        }
    }
}

}  // namespace quorvane
