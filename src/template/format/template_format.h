// SPDX-License-Identifier: Apache-2.0
// The 512-byte finger template: a feature record, a block of local minutia
// structures and a checksum, and the operations that build it.
//
//   bytes   0..369  the feature record, exactly as EncodeRecord writes it
//   bytes 370..509  LocalStructureBlock: count m (0..19), a zero byte, then
//                   m LocalStructures of 7 bytes, zero to the end
//   bytes 510..511  TemplateChecksum, little-endian
//
// Nothing in the SDK reads bytes 370..511 back: matching sees a template as
// its record part. The block and checksum travel with the template.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/feature_record.h"
#include "core/work_area.h"

namespace quorvane {

struct FingerTemplate {
    static constexpr size_t kSize = 512;
    static constexpr size_t kRecordOffset = 0;
    static constexpr size_t kRecordSize = quorvane::kRecordSize;  // 370
    static constexpr size_t kBlockOffset = 370;                    // LocalStructureBlock
    static constexpr size_t kBlockSize = 140;
    static constexpr size_t kChecksumOffset = 510;                 // TemplateChecksum
    static constexpr size_t kChecksumSize = 2;
};
static_assert(FingerTemplate::kRecordOffset + FingerTemplate::kRecordSize == FingerTemplate::kBlockOffset);
static_assert(FingerTemplate::kBlockOffset + FingerTemplate::kBlockSize == FingerTemplate::kChecksumOffset);
static_assert(FingerTemplate::kChecksumOffset + FingerTemplate::kChecksumSize == FingerTemplate::kSize);

inline constexpr int32_t kMaxLocalStructures = 19;  // structures kept in a template
inline constexpr int32_t kMaxStructureCandidates = 30;  // structures built before thinning
inline constexpr size_t kPackedStructureSize = 7;   // one LocalStructure in the block
inline constexpr int32_t kMinLinkLength = 20;        // neighbours 20..140 pixels away
inline constexpr int32_t kMaxLinkLength = 140;
inline constexpr int32_t kEmptySectorDistance = 141;  // "no neighbour" in a sector
inline constexpr int32_t kUnrelatedStructures = 36;   // StructureDistance of structures that do not agree

// One centre minutia and its neighbours in three slots, unpacked (11 bytes).
// Slot s holds the neighbour taken from sector s or s + 1 around the centre.
struct LocalStructure {
    uint8_t relativeDirection[3];  // 0..29: neighbour direction from the link, 12-degree units
    uint8_t bearing[3];            // 0..14: link direction from the centre's, per slot
    uint8_t distanceCode[3];       // 0..15: (link length - 20) / 8
    uint8_t centre;                // index of the centre minutia in the record
    uint8_t centreDirection;       // Direction of the centre minutia
};
static_assert(sizeof(LocalStructure) == 11);

// Circular difference on a 30-step circle, indexed by d + 30 for d = -30..30.
extern const uint8_t DirDiff30[61];
// abs(d), indexed by d + 16 for d = -16..15.
extern const uint8_t AbsoluteDifference16[32];

// Room for the ranges of SortKeysWithIndex.
struct SortRangeStack {
    static constexpr int32_t kCapacity = 20;
    int32_t start[kCapacity];
    int32_t end[kCapacity];  // exclusive
};

// Sorts n keys ascending in place with a non-recursive quicksort and applies
// every move to index as well. The order of equal keys is the one these exact
// steps give, and other code (and stored templates) rely on it. True when
// sorted, false when the range stack filled up (the sort is then incomplete).
[[nodiscard]] bool SortKeysWithIndex(int32_t* keys, int32_t* index, int32_t n, SortRangeStack& stack);

// How unlike two structures are, slot by slot: 0..28 when at least two slots
// agree (every difference 2 or less), else 36. The fields must lie in their
// ranges above, as EncodeTemplate builds them.
int32_t StructureDistance(const LocalStructure& p, const LocalStructure& q);

// Working data of EncodeTemplate, at the start of the work area.
struct TemplateEncoderWork {
    MinutiaList list;                  // the decoded record part
    int32_t linkLength[64][64];        // 0 = no link, else 20..140
    int32_t linkDirection[64][64];     // Direction of the link from row to column minutia
    int32_t centreKey[64];             // squared distance from the bounding-box centre
    int32_t centreOrder[64];           // minutia indices, nearest the centre first
    SortRangeStack stack;
    int32_t structureCount;
    LocalStructure structures[kMaxStructureCandidates];
    int32_t structureDistance[kMaxStructureCandidates][kMaxStructureCandidates];
    uint8_t removed[kMaxStructureCandidates];
};
// The encoder's data at the start of the area.
inline TemplateEncoderWork& TemplateEncoderWorkOf(WorkArea& area) { return area.Place<TemplateEncoderWork>(); }

// Fills the 140-byte LocalStructureBlock from a 370-byte record. Fails as
// DecodeRecord when the record does not decode (block untouched). record and
// block must lie outside work.
FeatureResult EncodeTemplate(TemplateEncoderWork& work, const uint8_t* record, uint8_t* block);

// Keeps at most 19 of the structures in work (m of 20 or more become exactly
// 19), dropping the outer one of each close pair. Returns the new count.
int32_t ThinStructures(TemplateEncoderWork& work);

// Writes count structures into the 140-byte block (count 0..19).
void PackLocalStructures(const LocalStructure* structures, int32_t count, uint8_t* block);

// Sum of bytes 0..509 of a template, modulo 65536.
uint16_t TemplateChecksum(const uint8_t* templ);

// Builds the 512-byte template of a 370-byte record into out. Fails as
// DecodeRecord when the record does not decode; out is then not written.
// record and out may lie anywhere (the template is built in a buffer of its
// own first).
FeatureResult AssembleTemplate(TemplateEncoderWork& work, const uint8_t* record, uint8_t* out);

}  // namespace quorvane
