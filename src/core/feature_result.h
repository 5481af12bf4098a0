// SPDX-License-Identifier: Apache-2.0
// How an operation of the feature road (extraction, records, matching,
// templates, consolidation) ended. Every value but kOk is a refusal the caller
// can report; an operation that refuses leaves its output buffer as it was.
// Predicates answer with bool, and a step that always succeeds returns
// nothing (or its value).
#pragma once

#include <cstdint>

namespace quorvane {

enum class [[nodiscard]] FeatureResult : uint8_t {
    kOk = 0,
    kMissingBuffer,    // a buffer is null, or lies where the operation may not read it
    kSizeNotAccepted,  // an image size the steps do not run at
    kTooFewMinutiae,   // fewer minutiae than a record (6) or a consensus (10) needs
    kBadMinutiaCount,  // a record's minutia count lies outside 6..60
    kBadMinutiaType,   // a record's minutia type is neither 1 nor 2
    kSpreadTooWide,    // positions spread over 1024 or more on an axis
    kNoPivot,          // no impression matches both others well enough for a consensus
    kNoAgreement,      // no two impressions agree
};

// For the places that try an operation and go on either way.
inline bool Succeeded(FeatureResult r) { return r == FeatureResult::kOk; }

// A name for messages and test output.
constexpr const char* FeatureResultName(FeatureResult r) {
    switch (r) {
        case FeatureResult::kOk: return "ok";
        case FeatureResult::kMissingBuffer: return "missing buffer";
        case FeatureResult::kSizeNotAccepted: return "size not accepted";
        case FeatureResult::kTooFewMinutiae: return "too few minutiae";
        case FeatureResult::kBadMinutiaCount: return "bad minutia count";
        case FeatureResult::kBadMinutiaType: return "bad minutia type";
        case FeatureResult::kSpreadTooWide: return "spread too wide";
        case FeatureResult::kNoPivot: return "no pivot";
        case FeatureResult::kNoAgreement: return "no agreement";
    }
    return "?";
}

}  // namespace quorvane
