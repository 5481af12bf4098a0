// What a QuorvaneContext of quorvane_ext.h holds: its own WorkArea, made
// once at Quorvane_NewContext, so that contexts compute side by side with no
// lock and no allocation.
#pragma once

#include "image/work_area.h"

struct QuorvaneContext {
    quorvane::WorkArea work;
};
