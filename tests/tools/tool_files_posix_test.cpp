// SPDX-License-Identifier: Apache-2.0
// The quorvane tool's files as a user meets them: a write that fails (a file
// size limit, a full file system) or a process killed at its first write
// leaves the existing file as it was; an output that names an input is
// refused; folders, endless devices and odd headers given as inputs end in a
// message and exit 1.
#include <gtest/gtest.h>

#if defined(QUORVANE_TOOL)
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "support/tool_run.h"
#endif

namespace {

#if defined(QUORVANE_TOOL)

namespace fs = std::filesystem;
using tooltest::Outcome;

// Runs `prefix quorvane args` in sh, standard output and error together.
Outcome RunIn(const std::string& prefix, const std::string& args) { return tooltest::Tool(args, tooltest::How().Prefix(prefix)); }

Outcome Tool(const std::string& args) { return RunIn("", args); }

// Every write to a regular file fails with EFBIG ("File too large").
constexpr const char* kNoFileSpace = "trap \"\" XFSZ; ulimit -f 0; ";
// The first write to a regular file kills the process (SIGXFSZ).
constexpr const char* kKilledAtFirstWrite = "ulimit -f 0; ";

class ToolFiles : public scratch::FolderTest {
protected:
    ToolFiles() : FolderTest("quorvane_tool_files") {}

    // Every command that writes a file: its arguments (the output last) and
    // the first file it writes.
    struct Writer {
        const char* name;
        std::string args;
        std::string output;
    };
    std::vector<Writer> Writers() const {
        return {
            {"template", "template " + Path("img.rec") + " -o " + Path("out"), "out"},
            {"extract", "extract " + Path("img.pgm") + " -o " + Path("out"), "out"},
            {"enroll", "enroll --device virtual -o " + Path("out"), "out"},
            {"capture", "capture --device virtual -o " + Path("out"), "out"},
            {"draw", "draw " + Path("img.pgm") + " -o " + Path("out"), "out"},
            {"ridges", "ridges " + Path("img.pgm") + " -o " + Path("out"), "out-00-preprocessed.png"},
        };
    }
    // A sensor image from the virtual module and its record.
    void MakeImageAndRecord() {
        ASSERT_EQ(Tool("capture --device virtual -o " + Path("img.pgm")).status, 0);
        ASSERT_EQ(Tool("extract " + Path("img.pgm") + " -o " + Path("img.rec")).status, 0);
    }
};

TEST_F(ToolFiles, AFailedWriteLeavesTheOldFileAndNothingElse) {
    MakeImageAndRecord();
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        Put(w.output, "the file of yesterday");
        const std::vector<std::string> before = Names(dir_);
        const Outcome r = RunIn(kNoFileSpace, w.args);
        EXPECT_FALSE(r.signalled);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(Path(w.output) + ": File too large"), std::string::npos) << r.out;
        EXPECT_EQ(Get(w.output), "the file of yesterday");
        EXPECT_EQ(Names(dir_), before);  // no temporary file left, no other plane written
        fs::remove(Path(w.output));
    }
}

TEST_F(ToolFiles, AKillAtTheFirstWriteLeavesTheOldFile) {
    MakeImageAndRecord();
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        Put(w.output, "the file of yesterday");
        const Outcome r = RunIn(kKilledAtFirstWrite, w.args);
        EXPECT_TRUE(r.signalled) << r.status << " " << r.out;
        EXPECT_EQ(Get(w.output), "the file of yesterday");
        // A killed process cannot tidy up: its half-made file is a hidden one
        // beside the target, never the target.
        for (const std::string& name : Names(dir_))
            if (name[0] == '.') fs::remove(dir_ / name);
        fs::remove(Path(w.output));
    }
}

// ENOSPC for real, on a small tmpfs in a mount namespace of this test's own.
TEST_F(ToolFiles, AFullFileSystemSaysSoAndKeepsTheOldFile) {
    const fs::path mnt = dir_ / "small";
    fs::create_directories(mnt);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
    MakeImageAndRecord();
    Put("small/victim.tpl", "the enrollment of yesterday");
    {
        std::ofstream fill(mnt / "fill", std::ios::binary);
        const std::string block(4096, 'f');
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size())) && fill.flush()) {
        }
    }
    const std::vector<std::string> before = Names(mnt);
    const Outcome r = Tool("enroll --device virtual -o " + Path("small/victim.tpl"));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("small/victim.tpl: No space left on device"), std::string::npos) << r.out;
    EXPECT_EQ(Get("small/victim.tpl"), "the enrollment of yesterday");
    const Outcome e = Tool("extract " + Path("img.pgm") + " -o " + Path("small/victim.tpl"));
    EXPECT_EQ(e.status, 1) << e.out;
    EXPECT_EQ(Get("small/victim.tpl"), "the enrollment of yesterday");
    EXPECT_EQ(Names(mnt), before);
    ::umount2(mnt.c_str(), MNT_DETACH);
}

TEST_F(ToolFiles, AnOutputThatNamesAnInputIsRefused) {
    MakeImageAndRecord();
    fs::create_symlink("img.pgm", Path("link.pgm"));
    fs::create_hard_link(Path("img.rec"), Path("hard.rec"));
    fs::copy_file(Path("img.rec"), Path("b.rec"));
    fs::copy_file(Path("img.rec"), Path("c.rec"));
    const std::string image = Get("img.pgm"), record = Get("img.rec");
    // ridges writes PREFIX-00-preprocessed.png first: an input of that name.
    ASSERT_EQ(Tool("ridges " + Path("img.pgm") + " -o " + Path("p")).status, 0);
    const std::string plane = Get("p-00-preprocessed.png");
    const std::string cases[] = {
        "extract " + Path("img.pgm") + " -o " + Path("img.pgm"),
        "extract " + Path("img.pgm") + " -o " + dir_.string() + "/./img.pgm",
        "extract " + Path("img.pgm") + " -o " + Path("link.pgm"),
        "draw " + Path("img.pgm") + " -o " + Path("link.pgm"),
        "template " + Path("img.rec") + " -o " + Path("hard.rec"),
        "template " + Path("b.rec") + " " + Path("img.rec") + " " + Path("c.rec") + " -o " + Path("img.rec"),
        "ridges " + Path("p-00-preprocessed.png") + " -o " + Path("p"),
    };
    for (const std::string& args : cases) {
        const Outcome r = Tool(args);
        EXPECT_EQ(r.status, 1) << args << "\n" << r.out;
        EXPECT_NE(r.out.find("is an input of this command"), std::string::npos) << r.out;
    }
    EXPECT_EQ(Get("img.pgm"), image);
    EXPECT_EQ(Get("img.rec"), record);
    EXPECT_EQ(Get("p-00-preprocessed.png"), plane);
    EXPECT_TRUE(fs::is_symlink(Path("link.pgm")));
}

TEST_F(ToolFiles, InputsThatAreNotWhatTheyClaim) {
    MakeImageAndRecord();
    fs::create_directories(Path("d"));
    Put("maxval0.pgm", std::string("P5\n2 2\n0\n") + std::string(4, '\0'));
    const std::string d = Path("d");
    struct Case {
        std::string args;
        const char* message;
    } cases[] = {
        {"extract " + d, ": Is a directory"},
        {"draw " + d + " -o " + Path("x.png"), ": Is a directory"},
        {"ridges " + d + " -o " + Path("x"), ": Is a directory"},
        {"template " + d + " -o " + Path("x.tpl"), ": Is a directory"},
        {"quality " + d, ": Is a directory"},
        {"match " + d + " " + Path("img.rec"), ": Is a directory"},
        {"match " + Path("img.rec") + " " + d, ": Is a directory"},
        {"quality /dev/zero", "/dev/zero: not a feature record or template (larger than 512 bytes)"},
        {"match /dev/zero " + Path("img.rec"), "/dev/zero: not a feature record or template (larger than 512 bytes)"},
        {"extract " + Path("maxval0.pgm"), "bad maxval"},
    };
    for (const Case& c : cases) {
        const Outcome r = Tool(c.args);
        EXPECT_FALSE(r.signalled) << c.args;
        EXPECT_EQ(r.status, 1) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
    }
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"d", "img.pgm", "img.rec", "maxval0.pgm"}));
}

#else
TEST(ToolFiles, Skipped) { GTEST_SKIP() << "built without the quorvane tool"; }
#endif

}  // namespace
