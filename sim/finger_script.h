// SPDX-License-Identifier: Apache-2.0
// The finger on the virtual module's sensor: what successive detections find.
#pragma once

#include <cstdint>
#include <vector>

namespace quorvane::sim {

// Presence answered by successive finger detections: a list of steps, each
// holding one presence byte for a number of polls; the last step holds on.
//   FingerScript().Absent(3).Present(5)  absent for 3 polls, then present
//   FingerScript::PlacedAfter(3).LiftedAfter(5)  the same, then absent again
class FingerScript {
public:
    FingerScript& Absent(int32_t polls) { return Hold(0, polls); }
    FingerScript& Present(int32_t polls) { return Hold(1, polls); }
    FingerScript& Hold(uint8_t presence, int32_t polls);

    static FingerScript Always(uint8_t presence) { return FingerScript().Hold(presence, 1); }
    static FingerScript PlacedAfter(int32_t polls) { return FingerScript().Absent(polls).Present(1); }
    // Keeps the finger on for polls detections from its placement, then lifts it.
    FingerScript& LiftedAfter(int32_t polls);
    // A person who touches the sensor count times: absent for absentPolls
    // detections, present for presentPolls, and so on; absent at the end.
    static FingerScript Touches(int32_t count, int32_t absentPolls, int32_t presentPolls);
    // The same without an end: absent, present, absent, ... for ever.
    static FingerScript TouchesForever(int32_t absentPolls, int32_t presentPolls);

    // The presence at detection number poll (0-based).
    uint8_t At(int64_t poll) const;

private:
    struct Step {
        uint8_t presence;
        int32_t polls;
    };
    std::vector<Step> steps_;
    bool cycles_ = false;  // the steps start over after the last
};

}  // namespace quorvane::sim
