// SPDX-License-Identifier: Apache-2.0
// FingerScript: the presence each detection finds, step by step.
#include "sim/finger_script.h"

namespace quorvane::sim {

// A negative length becomes 0, a step that At passes over unless it is the last one, whose
// presence still holds on.
FingerScript& FingerScript::Hold(uint8_t presence, int32_t polls) {
    steps_.push_back({presence, polls < 0 ? 0 : polls});
    return *this;
}

// Rewrites the length of the step added last: PlacedAfter(3).LiftedAfter(5) reads 0 at polls 0 to
// 2, 1 at 3 to 7 and 0 from 8 on.
FingerScript& FingerScript::LiftedAfter(int32_t polls) {
    if (!steps_.empty()) steps_.back().polls = polls;
    return Absent(1);
}

FingerScript FingerScript::Touches(int32_t count, int32_t absentPolls, int32_t presentPolls) {
    FingerScript script;
    for (int32_t i = 0; i < count; ++i) script.Absent(absentPolls).Present(presentPolls);
    return script.Absent(1);
}

FingerScript FingerScript::TouchesForever(int32_t absentPolls, int32_t presentPolls) {
    FingerScript script;
    script.Absent(absentPolls).Present(presentPolls);
    script.cycles_ = true;
    return script;
}

uint8_t FingerScript::At(int64_t poll) const {
    if (steps_.empty()) return 0;
    if (cycles_) {
        int64_t period = 0;
        for (const Step& s : steps_) period += s.polls;
        // Steps of 3 and 2 polls fold poll 7 to 2; a period of 0 would divide by zero.
        if (period > 0) poll %= period;
    }
    for (const Step& s : steps_) {
        if (poll < s.polls) return s.presence;
        poll -= s.polls;
    }
    return steps_.back().presence;
}

}  // namespace quorvane::sim
