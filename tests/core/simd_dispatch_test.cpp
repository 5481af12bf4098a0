// SPDX-License-Identifier: Apache-2.0
// The path this process runs against QUORVANE_SIMD (which CTest sets for the
// runs of the suite on each path), and the form a dispatched step takes.
// Names and fallbacks: simd_dispatch_posix_test.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/simd_dispatch.h"

namespace quorvane {
namespace {

constexpr SimdPath kPaths[] = {SimdPath::kPlain, SimdPath::kSse2, SimdPath::kAvx2};

// The suite runs once with the environment's choice (none: the widest) and
// once for each forced path: the path asked for must be the one that runs, or
// else those runs would test the same forms again.
TEST(SimdDispatch, TheProcessRunsThePathAskedFor) {
    const char* env = std::getenv("QUORVANE_SIMD");
    SimdPath wanted = SimdPath::kAvx2;
    if (env) {
        ASSERT_TRUE(ParseSimdPath(env, wanted)) << "QUORVANE_SIMD=" << env;
    }
#if !defined(QUORVANE_FORCE_SIMD_PATH)
    EXPECT_EQ(ActiveSimdPath(), RunnableSimdPath(wanted));
    if (env && SimdPathRuns(wanted)) {
        EXPECT_EQ(ActiveSimdPath(), wanted);
    }
#endif
    EXPECT_STREQ(ActiveSimdPathName(), SimdPathName(ActiveSimdPath()));
}

int Plain(int v) { return v + 1; }
int Sse2(int v) { return v + 2; }
int Avx2(int v) { return v + 3; }

struct AllForms {
    using Form = int (*)(int);
    static constexpr Form plain = Plain;
    static constexpr Form sse2 = Sse2;
    static constexpr Form avx2 = Avx2;
};
struct NoSse2Form {
    using Form = int (*)(int);
    static constexpr Form plain = Plain;
    static constexpr Form sse2 = nullptr;
    static constexpr Form avx2 = Avx2;
};
struct PlainOnly {
    using Form = int (*)(int);
    static constexpr Form plain = Plain;
    static constexpr Form sse2 = nullptr;
    static constexpr Form avx2 = nullptr;
};

TEST(SimdDispatch, AStepTakesTheWidestFormItHasAtOrBelowThePath) {
    for (SimdPath p : kPaths) {
        const SimdPath r = RunnableSimdPath(p);
        const int all = SimdStep<AllForms>::FormFor(p)(0);
        EXPECT_EQ(all, 1 + static_cast<int>(r)) << SimdPathName(p);
        const int gap = SimdStep<NoSse2Form>::FormFor(p)(0);
        EXPECT_EQ(gap, r == SimdPath::kAvx2 ? 3 : 1) << SimdPathName(p);
        EXPECT_EQ(SimdStep<PlainOnly>::FormFor(p)(0), 1) << SimdPathName(p);
    }
    // Run takes the active path's form on the first call and keeps it.
    const int first = SimdStep<AllForms>::Run(10);
    EXPECT_EQ(first, 10 + SimdStep<AllForms>::FormFor(ActiveSimdPath())(0));
    EXPECT_EQ(SimdStep<AllForms>::Run(20), first + 10);
    EXPECT_EQ(SimdStep<PlainOnly>::Run(5), 6);
}

}  // namespace
}  // namespace quorvane
