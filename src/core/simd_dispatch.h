// SPDX-License-Identifier: Apache-2.0
// Run-time choice among the plain, SSE2 and AVX2 forms of a step.
//
// A step that has several forms keeps the plain C++ one as the reference;
// the others give the same results. Which forms a build contains is fixed at
// compile time: the SSE2 forms on x86 (files *_sse2.cpp, compiled for SSE2
// where the target's baseline lacks it, as 32-bit x86 does), the AVX2 forms
// on x86 with GCC or Clang (files *_avx2.cpp, compiled for AVX2), none with
// -DQUORVANE_NO_SIMD. Which one runs is chosen once per process:
//   1. a path forced by the build (-DQUORVANE_FORCE_SIMD=plain|sse2|avx2),
//   2. else the environment variable QUORVANE_SIMD=plain|sse2|avx2,
//   3. else the widest path the processor runs (CPUID, with the operating
//      system's support for the AVX registers).
// A requested path the build or the processor lacks falls back to the widest
// one below it that runs.
#pragma once

#include <cstdint>

#if !defined(QUORVANE_NO_SIMD)
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define QUORVANE_HAVE_SSE2_PATH 1
#define QUORVANE_SSE2_BASELINE 1
#elif defined(QUORVANE_SSE2_FORMS)
// 32-bit x86: the SSE2 forms are compiled for SSE2 and run where CPUID says so.
#define QUORVANE_HAVE_SSE2_PATH 1
#endif
// The AVX2 forms live in translation units of their own that the build
// compiles for AVX2 (x86 with GCC or Clang); it says so by defining
// QUORVANE_AVX2_FORMS.
#if defined(QUORVANE_HAVE_SSE2_PATH) && defined(QUORVANE_AVX2_FORMS)
#define QUORVANE_HAVE_AVX2_PATH 1
#endif
#endif

// The form of a step for one path: its function where the build has it, else
// a null pointer of the same type (the step then takes a narrower form).
#if QUORVANE_HAVE_SSE2_PATH
#define QUORVANE_SSE2_FORM(f) (&f)
#else
#define QUORVANE_SSE2_FORM(f) nullptr
#endif
#if QUORVANE_HAVE_AVX2_PATH
#define QUORVANE_AVX2_FORM(f) (&f)
#else
#define QUORVANE_AVX2_FORM(f) nullptr
#endif

#include <atomic>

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

// Its name, for the tool's version and the benchmarks.
const char* ActiveSimdPathName();

// A step with several forms. Forms names them by path, a null pointer where
// the build lacks a form (never for plain):
//
//   struct SmoothingForms {
//       using Form = void (*)(ImagePlane, ConstOrientationMap, StepScratch);
//       static constexpr Form plain = SmoothPlain;
//       static constexpr Form sse2 = QUORVANE_SSE2_FORM(SmoothSse2);
//       static constexpr Form avx2 = QUORVANE_AVX2_FORM(SmoothAvx2);
//   };
//   SimdStep<SmoothingForms>::Run(grey, orientation, scratch);
//
// The first call picks the widest form at or below ActiveSimdPath() and keeps
// it; every call is then one indirect call through that pointer. Forms types
// are local to the step's file, so each step has a pointer of its own.
template <class Forms, class Form = typename Forms::Form>
class SimdStep;

template <class Forms, class R, class... A>
class SimdStep<Forms, R (*)(A...)> {
public:
    using Form = R (*)(A...);

    // The form that runs for path (the widest built one at or below it that
    // the processor runs).
    static Form FormFor(SimdPath path) {
        const SimdPath runnable = RunnableSimdPath(path);
        if (runnable == SimdPath::kAvx2 && Forms::avx2) return Forms::avx2;
        if (runnable != SimdPath::kPlain && Forms::sse2) return Forms::sse2;
        return Forms::plain;
    }

    static R Run(A... args) { return chosen_.load(std::memory_order_relaxed)(args...); }

private:
    static R Choose(A... args) {
        const Form form = FormFor(ActiveSimdPath());
        chosen_.store(form, std::memory_order_relaxed);
        return form(args...);
    }
    static inline std::atomic<Form> chosen_{&Choose};
};

}  // namespace quorvane
