// SPDX-License-Identifier: Apache-2.0
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace fileio {

namespace {

ssize_t SystemWrite(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int SystemFsync(int fd) { return ::fsync(fd); }
int SystemClose(int fd) { return ::close(fd); }
int SystemRename(const char* from, const char* to) { return ::rename(from, to); }

WriterCalls gCalls = SystemCalls();

std::string Reason(int error) { return std::strerror(error); }

// The folder and the name of a path ("a/b/c" -> "a/b", "c"; "c" -> ".", "c").
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// Writes all of data; false with errno set when a write fails.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = Calls().write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {  // no progress and no reason: count it as an I/O error
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Opens a new file ".NAME.tmp-XXXXXX" in folder; -1 with errno set on failure.
int CreateTemporary(const std::string& folder, const std::string& name, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Short enough that the temporary name fits where the target's does.
    const std::string stem = name.substr(0, 200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^
                                 (static_cast<unsigned long long>(getpid()) << 20) ^
                                 (static_cast<unsigned long long>(++counter) * 0x9E3779B97F4A7C15ULL);
        std::string suffix(6, 'a');
        for (char& c : suffix) {
            c = kDigits[mix % 36];
            mix /= 36;
        }
        tempPath = (folder == "/" ? "/" : folder + "/") + "." + stem + ".tmp-" + suffix;
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// A device, FIFO or socket: written where it is.
bool WriteInPlace(const std::string& path, const uint8_t* data, size_t size, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = Reason(errno);
        return false;
    }
    if (!WriteAll(fd, data, size)) {
        error = Reason(errno);
        Calls().close(fd);
        return false;
    }
    if (Calls().close(fd) != 0) {
        error = Reason(errno);
        return false;
    }
    return true;
}

// Makes the folder's entries (a rename into it) last; not every file system
// can sync a folder, so a failure here is not the write's.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    Calls().fsync(fd);
    ::close(fd);
}

}  // namespace

WriterCalls SystemCalls() { return {SystemWrite, SystemFsync, SystemClose, SystemRename}; }

WriterCalls& Calls() { return gCalls; }

bool IdentityOf(const std::string& path, FileId& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

namespace {

// Reads fd to its end into out, at most limit bytes (st: its fstat). The
// descriptor stays open.
ReadStatus ReadOpen(int fd, const struct stat& st, size_t limit, std::vector<uint8_t>& out, std::string& error) {
    const std::string tooLarge = "larger than " + std::to_string(limit) + " bytes";
    if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > limit) {
        error = tooLarge;
        return ReadStatus::kTooLarge;
    }
    // Regular files are read at their size; anything else grows by chunks,
    // one byte past the limit at most.
    size_t room = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : 65536;
    size_t used = 0;
    for (;;) {
        if (room > limit + 1) room = limit + 1;
        out.resize(room);
        const ssize_t n = ::read(fd, out.data() + used, room - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = Reason(errno);
            out.clear();
            return ReadStatus::kFailed;
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
        if (used > limit) {
            error = tooLarge;
            out.clear();
            return ReadStatus::kTooLarge;
        }
        if (used == room) room = room < (size_t{1} << 30) ? 2 * room : room + (size_t{1} << 30);
    }
    out.resize(used);
    return ReadStatus::kRead;
}

}  // namespace

ReadStatus ReadWhole(const std::string& path, size_t limit, std::vector<uint8_t>& out, std::string& error,
                     FileId* id) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = Reason(errno);
        return ReadStatus::kFailed;
    }
    const ReadStatus status = ReadDescriptor(fd, limit, out, error, id);
    ::close(fd);
    return status;
}

ReadStatus ReadDescriptor(int fd, size_t limit, std::vector<uint8_t>& out, std::string& error, FileId* id) {
    out.clear();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        error = Reason(S_ISDIR(st.st_mode) ? EISDIR : errno);
        return ReadStatus::kFailed;
    }
    if (id) *id = {st.st_dev, st.st_ino};
    return ReadOpen(fd, st, limit, out, error);
}

bool WriteDescriptor(int fd, const uint8_t* data, size_t size, std::string& error) {
    if (!WriteAll(fd, data, size)) {
        error = Reason(errno);
        return false;
    }
    return true;
}

bool WriteAtomically(const std::string& path, const uint8_t* data, size_t size, std::string& error) {
    std::string target = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    std::string folder, name;
    SplitPath(target, folder, name);
    if (name.empty() || name == "." || name == "..") {
        error = Reason(EISDIR);
        return false;
    }
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        error = Reason(errno);
        return false;
    }
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            error = Reason(EISDIR);
            return false;
        }
        if (!S_ISREG(st.st_mode)) return WriteInPlace(target, data, size, error);
        // A file that could not be opened for writing is not replaced either.
        if (::access(target.c_str(), W_OK) != 0) {
            error = Reason(errno);
            return false;
        }
    }

    std::string temp;
    const int fd = CreateTemporary(folder, name, temp);
    if (fd < 0) {
        error = Reason(errno);
        return false;
    }
    auto fail = [&](bool open) {
        const int saved = errno;
        if (open) Calls().close(fd);
        ::unlink(temp.c_str());
        error = Reason(saved);
        return false;
    };
    if (exists) {
        // The replacement keeps the old file's owner where it can and its
        // permission bits always: a private template stays private.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
            if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
                // Only root gives files away; the bits below still hold.
            }
        if (::fchmod(fd, st.st_mode & 07777) != 0) return fail(true);
    }
    if (!WriteAll(fd, data, size)) return fail(true);
    if (Calls().fsync(fd) != 0) return fail(true);
    if (Calls().close(fd) != 0) return fail(false);
    if (Calls().rename(temp.c_str(), target.c_str()) != 0) return fail(false);
    SyncFolder(folder);
    return true;
}

bool CheckWritableFolder(const std::string& folder, std::string& error) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        error = Reason(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = Reason(ENOTDIR);
        return false;
    }
    std::string temp;
    const int fd = CreateTemporary(folder, "quorvane-check", temp);
    if (fd < 0) {
        error = Reason(errno);
        return false;
    }
    const uint8_t byte = '\n';
    bool ok = WriteAll(fd, &byte, 1) && Calls().fsync(fd) == 0;
    int saved = errno;
    if (Calls().close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    ::unlink(temp.c_str());
    if (!ok) error = Reason(saved);
    return ok;
}

}  // namespace fileio
