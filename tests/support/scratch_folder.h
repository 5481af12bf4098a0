// SPDX-License-Identifier: Apache-2.0
// A fresh, empty folder of the running test's own under the temporary folder
// (scratch::Folder, or the fixture scratch::FolderTest), removed at its end,
// and whole files written and read there.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace scratch {

namespace fs = std::filesystem;

// PREFIX_PID_TEST under the temporary folder. CTest runs every test as a
// process of its own, several side by side, and other builds' suites may run
// at the same time: the process id keeps their folders apart.
inline fs::path FolderPath(const std::string& prefix) {
    std::string name = prefix + "_" + std::to_string(::getpid());
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
        name += "_";
        name += test->name();
        std::replace(name.begin(), name.end(), '/', '_');  // parameterised tests: "Name/0"
    }
    return fs::temp_directory_path() / name;
}

// An empty folder at path, whatever an earlier run left there.
inline void MakeFresh(const fs::path& path) {
    fs::remove_all(path);
    fs::create_directories(path);
}

inline void RemoveQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// The folder for the length of a scope.
struct Folder {
    explicit Folder(const std::string& prefix) : path(FolderPath(prefix)) { MakeFresh(path); }
    ~Folder() { RemoveQuietly(path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string File(const std::string& name) const { return (path / name).string(); }

    const fs::path path;
};

// The fixture of tests that work in the folder dir_: made before each test,
// removed after it.
class FolderTest : public ::testing::Test {
protected:
    explicit FolderTest(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override {
        dir_ = FolderPath(prefix_);
        MakeFresh(dir_);
    }
    void TearDown() override { RemoveQuietly(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::string Get(const std::string& name) const {
        std::ifstream f(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    void Put(const std::string& name, const std::string& content) const {
        std::ofstream(Path(name), std::ios::binary) << content;
    }
    // Writes size bytes as the file name; returns its path.
    std::string Write(const std::string& name, const uint8_t* data, size_t size) const {
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return Path(name);
    }
    // The names in folder (by default dir_), sorted.
    std::vector<std::string> Names(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> Names() const { return Names(dir_); }

    fs::path dir_;

private:
    std::string prefix_;
};

}  // namespace scratch
