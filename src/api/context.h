// What a QuorvaneContext of quorvane_ext.h holds: its own WorkArea, made
// once at Quorvane_NewContext, so that contexts compute side by side with no
// lock and no allocation, and what its scores left prepared there.
#pragma once

#include "api/score_memo.h"
#include "core/work_area.h"

struct QuorvaneContext {
    quorvane::WorkArea work;
    quorvane::ScoreMemo scores;  // forgotten by every other use of work
};
