// SPDX-License-Identifier: Apache-2.0
// The working data of one pairwise merge: both lists with their quality
// nibbles, the pairing and the octagons of the areas they cover.
#pragma once

#include <cstdint>

#include "core/feature_record.h"
#include "template/merge/coverage_octagon.h"

namespace quorvane {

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

}  // namespace quorvane
