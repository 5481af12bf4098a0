// SPDX-License-Identifier: Apache-2.0
// What a module operation came to: done; the exchange failed or the module's
// answer cannot be used; or the module answered with a non-zero status word
// of its own, which is kept. The exports turn every outcome but done into
// STATUS_DEVICE_ERROR.
#pragma once

#include <cstdint>

namespace quorvane {

// The exchange failed, or the module's answer cannot be used: the number the
// device road reports such an operation by (beside 0 and the module's words).
// Name and value are those of the module's protocol documents; the module's
// own status words (which ModuleResult keeps apart from it) are its protocol.
inline constexpr int32_t LINK_FAILURE = 2;

struct [[nodiscard]] ModuleResult {
    enum class Kind : uint8_t { kDone, kLinkFailure, kModuleStatus };
    Kind kind = Kind::kDone;
    uint16_t status = 0;  // the module's status word (kModuleStatus)

    static constexpr ModuleResult Done() { return {}; }
    static constexpr ModuleResult LinkFailure() { return {Kind::kLinkFailure, 0}; }
    // A reply's status word: 0 is done, anything else the module's refusal.
    static constexpr ModuleResult FromStatus(uint16_t word) {
        return word == 0 ? Done() : ModuleResult{Kind::kModuleStatus, word};
    }

    constexpr bool Ok() const { return kind == Kind::kDone; }
    // 0, LINK_FAILURE or the module's status word.
    constexpr int32_t Code() const {
        return kind == Kind::kDone ? 0 : kind == Kind::kLinkFailure ? LINK_FAILURE : int32_t{status};
    }
    friend constexpr bool operator==(const ModuleResult&, const ModuleResult&) = default;
};

}  // namespace quorvane
