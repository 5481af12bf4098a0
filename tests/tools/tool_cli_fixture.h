// SPDX-License-Identifier: Apache-2.0
// The fixture of the tool's command-line tests: a fresh folder, files in it,
// and the tool run there by sh with standard input empty and standard output
// and error apart.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out, err;
};

class ToolCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("quorvane_tool_cli_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::string Get(const std::string& name) const {
        std::ifstream f(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    void Put(const std::string& name, const std::string& content) const {
        std::ofstream(Path(name), std::ios::binary) << content;
    }

    // Runs `sh -c "script"` with $Q the tool; standard output and error apart.
    Outcome Sh(const std::string& script) const {
        const std::string out = Path("stdout"), err = Path("stderr");
        const std::string command = "Q='" + std::string(QUORVANE_TOOL) + "'; cd '" + dir_.string() + "' && { " +
                                    script + " ; } >'" + out + "' 2>'" + err + "' </dev/null";
        Outcome r;
        const int s = std::system(("sh -c \"" + Escape(command) + "\"").c_str());
        r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
        r.out = Get("stdout");
        r.err = Get("stderr");
        return r;
    }
    Outcome Tool(const std::string& args) const { return Sh("\"$Q\" " + args); }

    static std::string Escape(const std::string& s) {
        std::string e;
        for (char c : s) {
            if (c == '"' || c == '\\' || c == '$' || c == '`') e += '\\';
            e += c;
        }
        return e;
    }

    // A sensor image of the virtual module and its record.
    void MakeImageAndRecords() {
        ASSERT_EQ(Tool("capture --device virtual -o img.pgm").status, 0);
        ASSERT_EQ(Tool("extract img.pgm -o img.rec").status, 0);
        ASSERT_EQ(Tool("template img.rec -o img.tpl").status, 0);
    }

    fs::path dir_;
};

}  // namespace
