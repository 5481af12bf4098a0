// SPDX-License-Identifier: Apache-2.0
// The fixture of the tool's command-line tests: a fresh folder, files in it,
// and the tool run there by sh with standard input empty and standard output
// and error apart.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/scratch_folder.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using tooltest::Outcome;

class ToolCli : public scratch::FolderTest {
protected:
    ToolCli() : FolderTest("quorvane_tool_cli") {}

    // Runs `sh -c "script"` with $Q the tool; standard output and error apart.
    Outcome Sh(const std::string& script) const {
        return tooltest::Sh(script, tooltest::How().Folder(dir_.string()).ErrFile(Path("stderr")));
    }
    Outcome Tool(const std::string& args) const { return Sh("\"$Q\" " + args); }

    // A sensor image of the virtual module and its record.
    void MakeImageAndRecords() {
        ASSERT_EQ(Tool("capture --device virtual -o img.pgm").status, 0);
        ASSERT_EQ(Tool("extract img.pgm -o img.rec").status, 0);
        ASSERT_EQ(Tool("template img.rec -o img.tpl").status, 0);
    }
};

}  // namespace
