// SPDX-License-Identifier: Apache-2.0
// Template comparison at a security level, and the levels' thresholds.
#include "api/library_lock.h"
#include "core/template_header.h"
#include "core/work_area.h"
#include "match/matcher.h"
#include "quorvane/quorvane.h"
#include "quorvane/quorvane_ext.h"

using namespace quorvane;

// Scores two templates with the matcher in the shared work area and compares the score with the
// threshold of the level asked for. The thresholds exist both in the public header and in the
// matcher's table, and the build fails if the two disagree.
static_assert(QUORVANE_LEVEL_1_THRESHOLD == kLevelThreshold[1] && QUORVANE_LEVEL_2_THRESHOLD == kLevelThreshold[2] &&
                  QUORVANE_LEVEL_3_THRESHOLD == kLevelThreshold[3] && QUORVANE_LEVEL_4_THRESHOLD == kLevelThreshold[4] &&
                  QUORVANE_LEVEL_5_THRESHOLD == kLevelThreshold[5] && kMinLevel == 1 && kMaxLevel == 5,
              "the header's level thresholds are the matcher's");

extern "C" {

QUORVANE_API int32_t QUORVANE_CALL Quorvane_MatchTemplate(const uint8_t* first, const uint8_t* second,
                                                         int32_t level) {
    if (!first || !second) return STATUS_INVALID_PARAM;
    // One unsigned comparison covers both ends: level 5 gives 4 and passes, level 6 gives 5 and
    // fails, and level 0 wraps to 4294967295 and fails.
    if (static_cast<uint32_t>(level) - uint32_t{kMinLevel} > uint32_t{kMaxLevel - kMinLevel})
        return STATUS_INVALID_PARAM;
    if (!HeaderAccepted(first) || !HeaderAccepted(second)) return STATUS_INVALID_PARAM;
    int32_t score = 0;
    const LibraryLock lock;
    MatchRecords(SharedWorkArea(), first, second, &score);
    // A score equal to the threshold counts as a match.
    if (score < kLevelThreshold[level]) return STATUS_NOT_MATCHED;
    return STATUS_OK;
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_LevelThreshold(int32_t level) {
    // The range check keeps the index inside the table; -1 marks an unknown level.
    return level >= kMinLevel && level <= kMaxLevel ? kLevelThreshold[level] : -1;
}

}  // extern "C"
