// SPDX-License-Identifier: Apache-2.0
// Whole-file reads and replacing writes (tools/fileio): every failure of the
// writer's system calls, made on purpose, leaves the target as it was and no
// new file behind; reads stop at their limit.
#ifdef QUORVANE_HAVE_FILEIO
#include "file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The writer's calls, failing on purpose: the nth call (counted from 1) of
// the chosen kind fails with the chosen errno; earlier writes go through at
// most `chunk` bytes at a time.
struct Injection {
    enum Kind { kNone, kWrite, kFsync, kClose, kRename } kind = kNone;
    int at = 1;
    int error = 0;
    size_t chunk = static_cast<size_t>(-1);
    int calls = 0;
};
Injection gInjection;

bool Fails(Injection::Kind kind) {
    if (gInjection.kind != kind || ++gInjection.calls != gInjection.at) return false;
    errno = gInjection.error;
    return true;
}
ssize_t InjectedWrite(int fd, const void* data, size_t size) {
    if (Fails(Injection::kWrite)) return -1;
    return ::write(fd, data, std::min(size, gInjection.chunk));
}
int InjectedFsync(int fd) { return Fails(Injection::kFsync) ? -1 : ::fsync(fd); }
int InjectedClose(int fd) {
    const int result = ::close(fd);  // a failing close still closes the descriptor
    return Fails(Injection::kClose) ? -1 : result;
}
int InjectedRename(const char* from, const char* to) { return Fails(Injection::kRename) ? -1 : ::rename(from, to); }

class FileIo : public scratch::FolderTest {
protected:
    FileIo() : FolderTest("quorvane_file_io") {}
    void SetUp() override {
        FolderTest::SetUp();
        gInjection = Injection{};
        fileio::Calls() = {InjectedWrite, InjectedFsync, InjectedClose, InjectedRename};
    }
    void TearDown() override {
        fileio::Calls() = fileio::SystemCalls();
        FolderTest::TearDown();
    }
};

TEST_F(FileIo, EveryFailingCallLeavesTheTargetAndNoTemporary) {
    struct Case {
        Injection::Kind kind;
        int at, error;
        size_t chunk;
    } cases[] = {
        {Injection::kWrite, 1, ENOSPC, static_cast<size_t>(-1)},  // the first write
        {Injection::kWrite, 3, EIO, 1000},                        // after two partial writes
        {Injection::kFsync, 1, EIO, static_cast<size_t>(-1)},
        {Injection::kClose, 1, EIO, static_cast<size_t>(-1)},     // a close that reports a late write error
        {Injection::kRename, 1, EXDEV, static_cast<size_t>(-1)},
    };
    const std::vector<uint8_t> fresh(5000, 'n');
    for (const Case& c : cases) {
        for (const bool existing : {true, false}) {
            SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.at) + (existing ? " over a file" : " new"));
            fs::remove_all(dir_);
            fs::create_directories(dir_);
            if (existing) Put("victim.tpl", "the enrollment of yesterday");
            gInjection = {c.kind, c.at, c.error, c.chunk, 0};
            std::string error;
            EXPECT_FALSE(fileio::WriteAtomically(Path("victim.tpl"), fresh.data(), fresh.size(), error));
            EXPECT_EQ(error, std::strerror(c.error));
            if (existing) {
                EXPECT_EQ(Get("victim.tpl"), "the enrollment of yesterday");
                EXPECT_EQ(Names(), std::vector<std::string>{"victim.tpl"});
            } else {
                EXPECT_TRUE(Names().empty());
            }
        }
    }
}

TEST_F(FileIo, ReplacesWholeThroughShortWritesKeepingModeAndLinks) {
    Put("t.tpl", "old");
    fs::permissions(Path("t.tpl"), fs::perms::owner_read | fs::perms::owner_write);
    gInjection.chunk = 7;  // every write short
    const std::vector<uint8_t> fresh = Bytes(std::string(1000, 'x') + "end");
    std::string error;
    ASSERT_TRUE(fileio::WriteAtomically(Path("t.tpl"), fresh.data(), fresh.size(), error)) << error;
    EXPECT_EQ(Get("t.tpl"), std::string(1000, 'x') + "end");
    EXPECT_EQ(fs::status(Path("t.tpl")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Names(), std::vector<std::string>{"t.tpl"});

    // Through a symbolic link: the file it names is replaced, the link stays.
    fs::create_symlink("t.tpl", Path("link.tpl"));
    const std::vector<uint8_t> again = Bytes("again");
    ASSERT_TRUE(fileio::WriteAtomically(Path("link.tpl"), again.data(), again.size(), error)) << error;
    EXPECT_TRUE(fs::is_symlink(Path("link.tpl")));
    EXPECT_EQ(Get("t.tpl"), "again");

    // A device is written where it is; a folder is not a file to replace.
    EXPECT_TRUE(fileio::WriteAtomically("/dev/null", again.data(), again.size(), error)) << error;
    EXPECT_FALSE(fileio::WriteAtomically(dir_.string(), again.data(), again.size(), error));
    EXPECT_EQ(error, std::strerror(EISDIR));
}

// A process killed in the middle of a write: the target is untouched, and
// the half-written bytes are only ever in the temporary file.
TEST_F(FileIo, KilledHalfWayTheTargetIsUntouched) {
    Put("victim.tpl", "the enrollment of yesterday");
    const std::vector<uint8_t> fresh(4096, 'n');
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        fileio::Calls().write = [](int fd, const void* data, size_t size) -> ssize_t {
            static bool started = false;
            if (started) ::raise(SIGKILL);
            started = true;
            return ::write(fd, data, size / 2);
        };
        std::string error;
        fileio::WriteAtomically((dir_ / "victim.tpl").string(), fresh.data(), fresh.size(), error);
        ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Get("victim.tpl"), "the enrollment of yesterday");
    const std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].rfind(".victim.tpl.tmp-", 0), 0u) << names[0];
    EXPECT_EQ(fs::file_size(dir_ / names[0]), fresh.size() / 2);
}

TEST_F(FileIo, ReadsStopAtTheLimit) {
    Put("512", std::string(512, 'a'));
    Put("513", std::string(513, 'a'));
    fs::create_directories(dir_ / "folder");
    struct Case {
        std::string path;
        fileio::ReadStatus status;
        std::string error;
        size_t size;
    } cases[] = {
        {Path("512"), fileio::ReadStatus::kRead, "", 512},
        {Path("513"), fileio::ReadStatus::kTooLarge, "larger than 512 bytes", 0},
        {"/dev/zero", fileio::ReadStatus::kTooLarge, "larger than 512 bytes", 0},  // endless, read 513 bytes
        {Path("folder"), fileio::ReadStatus::kFailed, std::strerror(EISDIR), 0},
        {Path("missing"), fileio::ReadStatus::kFailed, std::strerror(ENOENT), 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_EQ(fileio::ReadWhole(c.path, 512, bytes, error), c.status) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_EQ(bytes.size(), c.size) << c.path;
    }
    // Two names of one file have one identity.
    fs::create_hard_link(Path("512"), Path("again"));
    fileio::FileId a, b, c;
    ASSERT_TRUE(fileio::IdentityOf(Path("512"), a));
    ASSERT_TRUE(fileio::IdentityOf(Path("folder/../again"), b));
    ASSERT_TRUE(fileio::IdentityOf(Path("513"), c));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST_F(FileIo, WritableFolderIsTriedWithAFileThatIsRemovedAgain) {
    std::string error;
    EXPECT_TRUE(fileio::CheckWritableFolder(dir_.string(), error)) << error;
    EXPECT_TRUE(Names().empty());
    gInjection = {Injection::kWrite, 1, ENOSPC, static_cast<size_t>(-1), 0};
    EXPECT_FALSE(fileio::CheckWritableFolder(dir_.string(), error));
    EXPECT_EQ(error, std::strerror(ENOSPC));
    EXPECT_TRUE(Names().empty());
    Put("file", "");
    EXPECT_FALSE(fileio::CheckWritableFolder(Path("file"), error));
    EXPECT_EQ(error, std::strerror(ENOTDIR));
}

}  // namespace
#endif
