// SPDX-License-Identifier: Apache-2.0
// The SDK's version: the string of Quorvane_GetSDKVersion and its numbers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvane {

inline constexpr char kVersionString[] = "QuorvaneSDK_Win_x86_V2.0.0_Build180629";
inline constexpr size_t kVersionField = 64;
static_assert(sizeof(kVersionString) - 1 == 38, "the version string is 38 characters");

inline constexpr int32_t kVersionMajor = 2;
inline constexpr int32_t kVersionMinor = 0;
inline constexpr int32_t kVersionPatch = 0;

}  // namespace quorvane
