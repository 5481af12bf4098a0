// SPDX-License-Identifier: Apache-2.0
#include "core/simd_dispatch.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

namespace quorvane {

namespace {

// The processor's own support, asked once.
bool ProcessorRuns(SimdPath path) {
    switch (path) {
        case SimdPath::kPlain: return true;
        case SimdPath::kSse2:
#if QUORVANE_SSE2_BASELINE
            // The baseline of the target.
            return true;
#elif QUORVANE_HAVE_SSE2_PATH
            // Fills the processor data that the next test reads; needed when a step first runs
            // from a static initializer, before the runtime has filled it.
            __builtin_cpu_init();
            return __builtin_cpu_supports("sse2");
#else
            return false;
#endif
        case SimdPath::kAvx2:
#if QUORVANE_HAVE_AVX2_PATH
            // GCC's test covers the operating system's saving of the AVX
            // registers (XGETBV), not only the CPUID bit.
            __builtin_cpu_init();
            // AVX2 alone is not enough: a processor without one of bmi, bmi2 or popcnt is refused
            // here, and RunnableSimdPath then tries kSse2.
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                   __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#else
            return false;
#endif
    }
    return false;
}

#if defined(QUORVANE_FORCE_SIMD_PATH)
constexpr const char* kForced = QUORVANE_FORCE_SIMD_PATH;
#else
constexpr const char* kForced = nullptr;
#endif

SimdPath Choose() {
    SimdPath wanted = SimdPath::kAvx2;
    // A forced name that does not parse is passed over and the environment is asked next. The same
    // holds there: QUORVANE_SIMD=AVX2 in capitals does not match, so the widest path is taken.
    if (kForced && ParseSimdPath(kForced, wanted)) return RunnableSimdPath(wanted);
    const char* env = std::getenv("QUORVANE_SIMD");
    if (env && ParseSimdPath(env, wanted)) return RunnableSimdPath(wanted);
    return RunnableSimdPath(SimdPath::kAvx2);
}

}  // namespace

const char* SimdPathName(SimdPath path) {
    switch (path) {
        case SimdPath::kPlain: return "plain";
        case SimdPath::kSse2: return "sse2";
        case SimdPath::kAvx2: return "avx2";
    }
    return "plain";
}

bool ParseSimdPath(const char* name, SimdPath& path) {
    if (!name) return false;
    for (SimdPath p : {SimdPath::kPlain, SimdPath::kSse2, SimdPath::kAvx2}) {
        // path is written only on a match, so the caller's value survives a false return.
        if (std::strcmp(name, SimdPathName(p)) == 0) {
            path = p;
            return true;
        }
    }
    return false;
}

bool SimdPathBuilt(SimdPath path) {
    switch (path) {
        case SimdPath::kPlain: return true;
        case SimdPath::kSse2:
#if QUORVANE_HAVE_SSE2_PATH
            return true;
#else
            return false;
#endif
        case SimdPath::kAvx2:
#if QUORVANE_HAVE_AVX2_PATH
            return true;
#else
            return false;
#endif
    }
    return false;
}

bool SimdPathRuns(SimdPath path) {
    // Indexed by the enum's values, which must stay 0, 1 and 2 in this order.
    static const bool runs[3] = {true, ProcessorRuns(SimdPath::kSse2), ProcessorRuns(SimdPath::kAvx2)};
    const auto k = static_cast<uint8_t>(path);
    return k < 3 && runs[k];
}

SimdPath RunnableSimdPath(SimdPath wanted) {
    // Steps down one path at a time: with kAvx2 wanted on an SSE2-only processor, k = 2 fails and
    // k = 1 is returned. Plain needs no test.
    for (int k = static_cast<int>(wanted); k > 0; --k)
        if (SimdPathRuns(static_cast<SimdPath>(k))) return static_cast<SimdPath>(k);
    return SimdPath::kPlain;
}

SimdPath ActiveSimdPath() {
    // Kept for the life of the process, so a later change of QUORVANE_SIMD has no effect.
    static const SimdPath chosen = Choose();
    return chosen;
}

const char* ActiveSimdPathName() { return SimdPathName(ActiveSimdPath()); }

}  // namespace quorvane
