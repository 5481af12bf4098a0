// SPDX-License-Identifier: Apache-2.0
// `quorvane match REF PROBE [--level L]` as other programs see it.
#include <gtest/gtest.h>

#include <string>

#include "quorvane/quorvane.h"
#include "support/match_support.h"
#if defined(QUORVANE_TOOL) && !defined(_WIN32)
#include "support/scratch_folder.h"
#include "support/tool_run.h"
#endif

namespace quorvane {
namespace {

#if defined(QUORVANE_TOOL) && !defined(_WIN32)
using ToolRun = tooltest::Outcome;

// The tool with args, standard error left out.
ToolRun Tool(const std::string& args) { return tooltest::Tool(args, tooltest::How().ErrFile("/dev/null")); }

class ToolMatch : public scratch::FolderTest {
protected:
    ToolMatch() : FolderTest("quorvane_tool_match") {}
};

TEST_F(ToolMatch, ScoreAndVerdict) {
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
}
#else
TEST(ToolMatch, ScoreAndVerdict) { GTEST_SKIP() << "built without the quorvane tool"; }
#endif

}  // namespace
}  // namespace quorvane
