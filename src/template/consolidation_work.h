// Where enrollment consolidation keeps its working data in the WorkArea: the
// matcher's tables first (the matcher steps find them at the start of the
// area), then the private copies of the three records, the data of the
// consensus of three impressions and the data of one pairwise merge.
//
// Consolidation writes only here and into the caller's template buffer; the
// caller's records are copied in first and never written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/work_area.h"
#include "match/matcher_tables.h"
#include "minutiae/record.h"
#include "template/convex_hull.h"
#include "template/coverage_octagon.h"

namespace quorvane {

inline constexpr int32_t kImpressions = 3;
inline constexpr int32_t kMatchSlots = 6;  // every impression against each other one, both ways

// One comparison of the consensus: impression `reference` prepared as the
// reference, impression `probe` matched against it, with the pair list.
struct MatchSlot {
    MatchResult result;
    int32_t reference;
    int32_t probe;
};

// Slot of the comparison with impression i as reference and k as probe:
// 0 to 1, 0 to 2, 1 to 0, 1 to 2, 2 to 0, 2 to 1; those of i are 2i and 2i + 1.
constexpr int32_t SlotIndex(int32_t reference, int32_t probe) {
    return 2 * reference + (probe < reference ? probe : probe - 1);
}

// Working arrays of ReconcilePairings, by minutia position (-1 = none).
struct PairingWork {
    int16_t partnerOfK[kMaxMinutiae];
    int16_t partnerOfJ[kMaxMinutiae];
    uint8_t dropJ[kMaxMinutiae];
};

// The impressions of a consensus in their roles: the pivot and the other two,
// H the lower-numbered and J the higher-numbered.
struct ConsensusRoles {
    int32_t pivot;
    int32_t h;
    int32_t j;
};

struct ConsensusWork {
    MinutiaList lists[kImpressions];  // L0, L1, L2; H and J later moved onto the pivot
    MinutiaList output;               // the consensus list
    MatchSlot slots[kMatchSlots];
    uint8_t taken[kImpressions][kMaxMinutiae];
    HullPointSet hull;     // positions of the output list, then their hull
    int32_t hullBuiltAt;   // output count when the hull was last built
    PairingWork pairing;
};

struct MergeWork {
    MinutiaList target;                   // the target as decoded
    MinutiaList source;                   // the source, mapped into the target's frame
    uint8_t targetQuality[kMaxMinutiae];  // target quality nibbles, updated by the merge
    uint8_t sourceQuality[kMaxMinutiae];  // source quality nibbles; bit 7 marks a matched source minutia
    uint8_t savedQuality[kMaxMinutiae];   // target qualities before the list is rebuilt
    uint8_t pairedSource[kMaxMinutiae];   // source partner of each target minutia, kNoPartner = none
    CoverageOctagon targetOctagon;        // all target minutiae as decoded
    CoverageOctagon matchedOctagon;       // the matched target minutiae
    CoverageOctagon innerOctagon;         // the middle of the matched octagon
    MinutiaList rebuilt;                  // the merged list while it is built
    uint8_t rebuiltQuality[kMaxMinutiae];
};
inline constexpr uint8_t kNoPartner = 255;
inline constexpr uint8_t kMatchedSource = 0x80;

struct ConsolidationWork {
    MatcherTables matcher;
    uint8_t impressions[kImpressions][kRecordSize];  // private copies of A, B, C
    uint8_t mergeCopy[kRecordSize];                  // the target while a merge is tried
    ConsensusWork consensus;
    MergeWork merge;
};
static_assert(offsetof(ConsolidationWork, matcher) == 0, "the matcher finds its tables at the start of the area");
static_assert(sizeof(ConsolidationWork) <= kWorkAreaSize, "consolidation fits the work area");

inline ConsolidationWork& ConsolidationWorkOf(WorkArea& area) { return area.As<ConsolidationWork>(); }

}  // namespace quorvane
