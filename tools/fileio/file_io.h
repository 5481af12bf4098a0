// SPDX-License-Identifier: Apache-2.0
// Whole files in and out, for the tool and its image readers.
//
// Reads are bounded: a file is read whole only when it holds at most the
// bytes its reader can use, so a device such as /dev/zero or a huge file is
// refused after at most limit + 1 bytes.
//
// A write replaces its file or leaves it as it was: the bytes go to a new file
// in the same folder, which is flushed to the disk and then renamed over the
// target. A failed, full or interrupted write never truncates, shortens or
// deletes an existing file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fileio {

// Which file a path names: equal for two paths of one file (hard links,
// symbolic links, "a/../b").
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
    auto operator<=>(const FileId&) const = default;
};

// The identity of the file path names (symbolic links followed); false when
// there is none.
bool IdentityOf(const std::string& path, FileId& id);

enum class ReadStatus {
    kRead,
    kFailed,    // error holds the reason ("No such file or directory", "Is a directory", ...)
    kTooLarge,  // more than limit bytes; error says so
};

// Reads the whole of path into out, at most limit bytes. The identity of the
// file read goes to id when given.
ReadStatus ReadWhole(const std::string& path, size_t limit, std::vector<uint8_t>& out, std::string& error,
                     FileId* id = nullptr);

// Reads what an open descriptor (standard input) gives until its end, at
// most limit bytes, as ReadWhole does. The descriptor is left open.
ReadStatus ReadDescriptor(int fd, size_t limit, std::vector<uint8_t>& out, std::string& error,
                          FileId* id = nullptr);

// Writes all of data to an open descriptor (standard output), where it is:
// nothing to replace. False with the system's reason in error.
bool WriteDescriptor(int fd, const uint8_t* data, size_t size, std::string& error);

// Replaces path by size bytes of data, or leaves it untouched. A new file
// beside path (".NAME.tmp-XXXXXX") takes the bytes, is flushed to the disk
// and renamed over path; then the folder is synced so that the rename lasts.
// An existing file keeps its permission bits. On any failure the new file is
// removed and error holds the reason, the strerror text of the call that
// failed ("No space left on device"). A symbolic link is followed (the file
// it names is replaced, the link kept); a device or FIFO, which cannot be
// replaced, is written in place.
bool WriteAtomically(const std::string& path, const uint8_t* data, size_t size, std::string& error);

// Whether files can be made and written in folder: a new file is made there,
// written, synced and removed again.
bool CheckWritableFolder(const std::string& folder, std::string& error);

// The system calls the writer makes. Tests replace them to make one fail
// (ENOSPC at the third write, EIO at fsync, ...) or to stop the process half
// way; the defaults are the system's. Not to be changed while a write runs.
struct WriterCalls {
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
};
WriterCalls& Calls();
WriterCalls SystemCalls();

}  // namespace fileio
