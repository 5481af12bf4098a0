// SPDX-License-Identifier: Apache-2.0
// The fixture of the tool's gallery tests: a fresh folder, the tool run with
// its standard output and error apart, records of synthetic fingers written
// as files, and the number of entries a gallery lists.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_folder.h"
#include "support/synthetic_records.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using tooltest::Outcome;

// The tool with args, its standard error kept in dir.
inline Outcome Tool(const std::string& args, const fs::path& dir) {
    return tooltest::Tool(args, tooltest::How().ErrFile((dir / "stderr.txt").string()));
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

class ToolGallery : public scratch::FolderTest {
protected:
    ToolGallery() : FolderTest("quorvane_tool_gallery") {}
    Outcome Run(const std::string& args) const { return Tool(args, dir_); }
};

// Records of n synthetic fingers as NAME.rec files in folder.
inline void WriteRecords(const fs::path& folder, const char* prefix, int n, uint64_t seed) {
    fs::create_directories(folder);
    for (int i = 0; i < n; ++i) {
        const synthetic::Record r = synthetic::Encode(synthetic::Finger(seed + static_cast<uint64_t>(i), 30 + i % 20));
        char name[48];
        std::snprintf(name, sizeof name, "%s%05d.rec", prefix, i);
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
    }
}

inline int64_t Count(const std::string& gallery, const fs::path& dir) {
    const Outcome list = Tool("gallery list " + gallery, dir);
    if (list.status != 0) return -1;
    return std::count(list.out.begin(), list.out.end(), '\n');
}

}  // namespace
