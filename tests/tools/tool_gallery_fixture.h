// SPDX-License-Identifier: Apache-2.0
// The fixture of the tool's gallery tests: a fresh folder, the tool run with
// its standard output and error apart, records of synthetic fingers written
// as files, and the number of entries a gallery lists.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/synthetic_records.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

inline Outcome Tool(const std::string& args, const fs::path& dir) {
    const fs::path err = dir / "stderr.txt";
    const std::string command = std::string(QUORVANE_TOOL) + " " + args + " 2>" + err.string();
    Outcome r;
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    const int s = pclose(p);
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    std::ifstream e(err);
    r.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    return r;
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

class ToolGallery : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("quorvane_tool_gallery_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    Outcome Run(const std::string& args) const { return Tool(args, dir_); }
    void Write(const std::string& name, const uint8_t* data, size_t size) const {
        std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    fs::path dir_;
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
