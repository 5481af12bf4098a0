// SPDX-License-Identifier: Apache-2.0
// What a QuorvaneContext of quorvane_ext.h holds: its own WorkArea, made
// once at Quorvane_NewContext, so that contexts compute side by side with no
// lock and no allocation, what its scores left prepared there, and whether a
// call is running in it.
#pragma once

#include <atomic>

#include "api/score_memo.h"
#include "core/work_area.h"

struct QuorvaneContext {
    quorvane::WorkArea work;
    quorvane::ScoreMemo scores;  // forgotten by every other use of work
    std::atomic<bool> busy{false};
};

namespace quorvane {

// One call's hold on a context: taken with one atomic exchange, given back
// when the call returns. A call that finds the context held by another
// (overlapping calls from two threads) does not get it and must leave the
// context alone.
class ContextClaim {
public:
    explicit ContextClaim(QuorvaneContext& context)
        : context_(context), held_(!context.busy.exchange(true, std::memory_order_acquire)) {}
    ~ContextClaim() {
        if (held_) context_.busy.store(false, std::memory_order_release);
    }
    ContextClaim(const ContextClaim&) = delete;
    ContextClaim& operator=(const ContextClaim&) = delete;
    bool Held() const { return held_; }

private:
    QuorvaneContext& context_;
    const bool held_;
};

}  // namespace quorvane
