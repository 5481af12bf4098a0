// SPDX-License-Identifier: Apache-2.0
// `quorvane match REF PROBE [--level L]` as other programs see it.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "quorvane/quorvane.h"
#include "support/match_support.h"

namespace quorvane {
namespace {

#if defined(QUORVANE_TOOL) && !defined(_WIN32)
struct ToolRun {
    int status;
    std::string out;
};

ToolRun Tool(const std::string& args) {
    const std::string command = std::string(QUORVANE_TOOL) + " " + args + " 2>/dev/null";
    ToolRun r{-1, {}};
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) r.out += buffer;
    const int s = pclose(p);
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return r;
}

std::string Write(const std::string& name, const uint8_t* data, size_t size) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / ("quorvane_tool_match_" + name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path.string();
}

TEST(ToolMatch, ScoreAndVerdict) {
    // Three exact pairs against themselves score 244; with their attributes
    // changed the probe scores less.
    const matchtest::Record r = matchtest::Encode(matchtest::IsolatedPairs(3));
    MinutiaList changed = matchtest::IsolatedPairs(3);
    changed.minutiae[0].attributes = 15;
    changed.minutiae[1].attributes = 15;  // that pair now counts 72 instead of 1156: score 168
    const matchtest::Record c = matchtest::Encode(changed);
    const std::string record = Write("ref.rec", r.data(), 370), tpl = Write("ref.tpl", r.data(), 512);
    const std::string probe = Write("probe.rec", c.data(), 370), junk = Write("junk", r.data(), 100);
    EXPECT_EQ(Tool("match " + record + " " + tpl).out, "244\n");
    EXPECT_EQ(Tool("match " + record + " " + tpl).status, 0);
    EXPECT_EQ(Tool("match " + record + " " + tpl + " --level 5").out, "244\nmatch\n");
    const ToolRun low = Tool("match " + record + " " + probe + " --level 5");
    EXPECT_EQ(low.status, 1);  // the decision asked for is "no match"
    EXPECT_EQ(low.out, "168\nno match\n");
    EXPECT_EQ(Tool("match " + record + " " + junk).status, 1);
    EXPECT_EQ(Tool("match " + record + " /nonexistent/file").status, 1);
    EXPECT_EQ(Tool("match " + record).status, 2);
    EXPECT_EQ(Tool("match " + record + " " + tpl + " --level 6").status, 2);
    EXPECT_EQ(Tool("match " + record + " " + tpl + " --level").status, 2);
    // The decision at every level is the export's (168 lies between levels 2 and 3).
    for (int32_t level = 1; level <= 5; ++level) {
        const bool exported = Quorvane_MatchTemplate(r.data(), c.data(), level) == STATUS_OK;
        const ToolRun run = Tool("match " + record + " " + probe + " --level " + std::to_string(level));
        EXPECT_EQ(run.status, exported ? 0 : 1) << level;
        EXPECT_EQ(run.out, std::string("168\n") + (exported ? "match\n" : "no match\n")) << level;
    }
    for (const std::string& f : {record, tpl, probe, junk}) std::filesystem::remove(f);
}
#else
TEST(ToolMatch, ScoreAndVerdict) { GTEST_SKIP() << "built without the quorvane tool"; }
#endif

}  // namespace
}  // namespace quorvane
