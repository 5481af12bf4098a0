// SPDX-License-Identifier: Apache-2.0
// The SIMD path the dispatched steps take (core/simd_dispatch.h; forced with
// QUORVANE_SIMD=plain|sse2|avx2) in the context lines every benchmark prints
// before its results ("simd_path: avx2").
#pragma once

#include <benchmark/benchmark.h>

#include "core/simd_dispatch.h"

namespace bench {

inline const bool kSimdPathInContext =
    (benchmark::AddCustomContext("simd_path", quorvane::ActiveSimdPathName()), true);

}  // namespace bench
