// Run-time choice among the plain, SSE2 and AVX2 forms of a step.
//
// A step that has several forms keeps the plain C++ one as the reference;
// the others give the same results. Which forms a build contains is fixed at
// compile time (SSE2 and AVX2 only for x86 targets whose baseline has SSE2,
// never with -DQUORVANE_NO_SIMD); which one runs is chosen once per process:
//   1. a path forced by the build (-DQUORVANE_FORCE_SIMD=plain|sse2|avx2),
//   2. else the environment variable QUORVANE_SIMD=plain|sse2|avx2,
//   3. else the widest path the processor runs (CPUID, with the operating
//      system's support for the AVX registers).
// A requested path the build or the processor lacks falls back to the widest
// one below it that runs.
#pragma once

#include <cstdint>

#if !defined(QUORVANE_NO_SIMD) && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define QUORVANE_HAVE_SSE2_PATH 1
// The AVX2 forms live in translation units of their own that the build
// compiles for AVX2 (x86-64 with GCC or Clang); it says so by defining
// QUORVANE_AVX2_FORMS.
#if defined(QUORVANE_AVX2_FORMS)
#define QUORVANE_HAVE_AVX2_PATH 1
#endif
#endif

namespace quorvane {

enum class SimdPath : uint8_t { kPlain = 0, kSse2 = 1, kAvx2 = 2 };

// The path's name: "plain", "sse2" or "avx2".
const char* SimdPathName(SimdPath path);

// Reads a path name (exactly one of the three names). False for anything else.
bool ParseSimdPath(const char* name, SimdPath& path);

// The path is part of this build.
bool SimdPathBuilt(SimdPath path);

// The path is built and this processor runs it.
bool SimdPathRuns(SimdPath path);

// The widest path at or below wanted that runs (kPlain always does).
SimdPath RunnableSimdPath(SimdPath wanted);

// The path chosen for this process (see above), decided on the first call.
SimdPath ActiveSimdPath();

}  // namespace quorvane
