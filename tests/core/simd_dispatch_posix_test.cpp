// SPDX-License-Identifier: Apache-2.0
// The run-time choice of SIMD path: names, the fallback to the widest path
// below a request that runs, and QUORVANE_SIMD choosing the path of a
// process (seen from a child process of this test program, since the choice
// is made once per process).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/simd_dispatch.h"

namespace quorvane {
namespace {

TEST(SimdDispatch, NamesAndFallbacks) {
    for (SimdPath p : {SimdPath::kPlain, SimdPath::kSse2, SimdPath::kAvx2}) {
        SimdPath back = SimdPath::kPlain;
        ASSERT_TRUE(ParseSimdPath(SimdPathName(p), back));
        EXPECT_EQ(back, p);
        // A path runs only where it is built; the fallback runs and is not wider.
        if (SimdPathRuns(p)) {
            EXPECT_TRUE(SimdPathBuilt(p));
        }
        EXPECT_TRUE(SimdPathRuns(RunnableSimdPath(p)));
        EXPECT_LE(static_cast<int>(RunnableSimdPath(p)), static_cast<int>(p));
        if (SimdPathRuns(p)) {
            EXPECT_EQ(RunnableSimdPath(p), p);
        }
    }
    SimdPath p = SimdPath::kSse2;
    for (const char* bad : {"", "AVX2", "avx", "sse2 ", "neon"}) EXPECT_FALSE(ParseSimdPath(bad, p)) << bad;
    EXPECT_FALSE(ParseSimdPath(nullptr, p));
    EXPECT_EQ(p, SimdPath::kSse2);
    EXPECT_TRUE(SimdPathRuns(SimdPath::kPlain));
    EXPECT_TRUE(SimdPathRuns(ActiveSimdPath()));
}

// Run by the next test in a child process: prints the process's path.
TEST(SimdDispatch, DISABLED_PrintTheActivePath) { std::printf("active path: %s\n", SimdPathName(ActiveSimdPath())); }

// This test program, by the link the kernel keeps for it.
std::string ThisProgram() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

std::string ActivePathWith(const char* value) {
    std::string command;
    if (value) {
        command = "QUORVANE_SIMD='";
        command += value;
        command += "' ";
    } else {
        command = "env -u QUORVANE_SIMD ";
    }
    command += "'";
    command += ThisProgram();
    command += "' --gtest_also_run_disabled_tests --gtest_filter=SimdDispatch.DISABLED_PrintTheActivePath";
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return "";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
    const size_t at = out.find("active path: ");
    return at == std::string::npos ? "" : out.substr(at + 13, out.find('\n', at) - at - 13);
}

TEST(SimdDispatch, TheEnvironmentChoosesThePathOfAProcess) {
#if defined(QUORVANE_FORCE_SIMD_PATH)
    GTEST_SKIP() << "the build forces a path";
#endif
    EXPECT_EQ(ActivePathWith("plain"), "plain");
    EXPECT_EQ(ActivePathWith("sse2"), SimdPathName(RunnableSimdPath(SimdPath::kSse2)));
    EXPECT_EQ(ActivePathWith("avx2"), SimdPathName(RunnableSimdPath(SimdPath::kAvx2)));
    // Unset or not a name: the widest path that runs.
    EXPECT_EQ(ActivePathWith(nullptr), SimdPathName(RunnableSimdPath(SimdPath::kAvx2)));
    EXPECT_EQ(ActivePathWith("fastest"), SimdPathName(RunnableSimdPath(SimdPath::kAvx2)));
}

}  // namespace
}  // namespace quorvane
