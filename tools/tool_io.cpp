// SPDX-License-Identifier: Apache-2.0
#include "tool_io.h"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>

#include "core/template_header.h"
#include "core/feature_record.h"
#include "fileio/file_io.h"

namespace tool {

namespace {

// The files this run has read, by identity, with the path each was read by.
struct InputFiles {
    // Guards both members below, because images may be read from several threads.
    std::mutex lock;
    // Keyed by file identity and not by path, so two spellings of one file meet in one entry.
    std::map<fileio::FileId, std::string> paths;
    // Set before the read is tried and not reset, so a failed attempt uses up standard input too.
    bool standardInputRead = false;
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive at once.
InputFiles& Inputs() {
    static InputFiles inputs;
    return inputs;
}

// False, with a message, when path names a file this run has read.
bool NotAnInput(const std::string& path) {
    fileio::FileId id;
    // Without an identity there is nothing to compare, so the path passes and the write that
    // follows reports any trouble of its own.
    if (!fileio::IdentityOf(path, id)) return true;
    InputFiles& inputs = Inputs();
    std::lock_guard<std::mutex> guard(inputs.lock);
    const auto it = inputs.paths.find(id);
    if (it == inputs.paths.end()) return true;
    // The earlier name is added only if it differs: a file read as "img.pgm" and written as
    // "./img.pgm" gives "./img.pgm: is an input of this command (img.pgm); not overwritten".
    Error(path + ": is an input of this command" + (it->second == path ? "" : " (" + InputName(it->second) + ")") +
          "; not overwritten");
    return false;
}

// Reads path ("-": standard input, once) and notes it among the inputs (also
// when it is too large: it is still the user's file).
fileio::ReadStatus Read(const std::string& path, size_t limit, std::vector<uint8_t>& out, std::string& error) {
    fileio::FileId id;
    fileio::ReadStatus status;
    if (IsStandardStream(path)) {
        {
            // The inner block releases the lock before the read, which may wait long on a pipe
            // while other threads need the lock to note their files.
            InputFiles& inputs = Inputs();
            std::lock_guard<std::mutex> guard(inputs.lock);
            // Tested and set under one lock, so two threads cannot both go on to read standard
            // input.
            if (inputs.standardInputRead) {
                error = "standard input is read once; give it as one input only";
                return fileio::ReadStatus::kFailed;
            }
            inputs.standardInputRead = true;
        }
        if (::isatty(STDIN_FILENO)) {
            error = "standard input is a terminal; redirect a file or a pipe into it";
            return fileio::ReadStatus::kFailed;
        }
        status = fileio::ReadDescriptor(STDIN_FILENO, limit, out, error, &id);
    } else {
        status = fileio::ReadWhole(path, limit, out, error, &id);
    }
    if (status != fileio::ReadStatus::kFailed) {
        InputFiles& inputs = Inputs();
        std::lock_guard<std::mutex> guard(inputs.lock);
        // emplace keeps an existing entry, so a file read twice stays listed under the path noted
        // first.
        inputs.paths.emplace(id, path);
    }
    return status;
}

// Returns a reference to the pointer itself, which lets SendMessagesToStandardError redirect later
// callers of Messages.
std::FILE*& MessageStream() {
    static std::FILE* stream = stdout;
    return stream;
}

}  // namespace

std::string InputName(const std::string& path) { return IsStandardStream(path) ? "standard input" : path; }

std::FILE* Messages() { return MessageStream(); }

// Affects the whole process from here on, but not a stream pointer already obtained from Messages;
// call it before the first report line.
void SendMessagesToStandardError() { MessageStream() = stderr; }

std::string Printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, a byte such as 0xc3 would be negative and pass the < 0x20 test; as
        // unsigned it is copied unchanged, which keeps UTF-8 text readable.
        const auto b = static_cast<unsigned char>(c);
        // Doubled so that the output is unambiguous: a typed "\x1b" prints as "\\x1b", a real
        // escape byte as "\x1b".
        if (b == '\\') {
            out += "\\\\";
        } else if (b < 0x20 || b == 0x7f) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\x";
            // High four bits first: 0x1b gives 1 and then 11, which is "b".
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// The whole message is escaped here, so callers pass raw text; escaping it beforehand would double
// each backslash again. The closing newline belongs to the format and stays a real one.
void Error(const std::string& message) { std::fprintf(stderr, "quorvane: %s\n", Printable(message).c_str()); }

bool ReadFile(const std::string& path, size_t limit, const char* what, std::vector<uint8_t>& out) {
    std::string error;
    const fileio::ReadStatus status = Read(path, limit, out, error);
    if (status == fileio::ReadStatus::kRead) return true;
    // what is used only for a file over the limit; other failures show the reader's reason alone.
    Error(InputName(path) + ": " +
          (status == fileio::ReadStatus::kTooLarge ? "not " + std::string(what) + " (" + error + ")" : error));
    return false;
}

bool CheckRecordOrTemplate(const std::string& path, const std::vector<uint8_t>& bytes) {
    constexpr size_t kTemplateSize = 512;
    // The size comes first because HeaderAccepted gets a bare pointer without a length. The sizes
    // in the message are literals and must be kept in step with the two constants.
    if (bytes.size() != quorvane::kRecordSize && bytes.size() != kTemplateSize) {
        Error(InputName(path) + ": not a feature record or template (" + std::to_string(bytes.size()) +
              " bytes; a record has 370, a template 512)");
        return false;
    }
    // The header is what the match and quality exports check.
    if (!quorvane::HeaderAccepted(bytes.data())) {
        Error(InputName(path) + ": not a feature record or template (its first bytes are not \"30\" and \"0\" or \"1\")");
        return false;
    }
    return true;
}

bool ReadRecordOrTemplate(const std::string& path, std::vector<uint8_t>& bytes) {
    // Each half prints its own message and the second runs only if the first succeeds, so a bad
    // file gives one error. A 600-byte file fails in ReadFile, a 400-byte one at the size check.
    return ReadFile(path, kRecordFileLimit, "a feature record or template", bytes) && CheckRecordOrTemplate(path, bytes);
}

bool ReadImageBytes(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    const fileio::ReadStatus status = Read(path, imageio::kMaxFileBytes, out, error);
    if (status == fileio::ReadStatus::kTooLarge) error = imageio::TooLargeForAnImage(error);
    return status == fileio::ReadStatus::kRead;
}

bool ReadImage(const std::string& path, imageio::GreyImage& image) {
    std::vector<uint8_t> bytes;
    std::string error;
    // Decoding is skipped when the read fails, so error holds the reason of the step that failed.
    if (!ReadImageBytes(path, bytes, error) || !imageio::DecodeGrey(bytes.data(), bytes.size(), image, error)) {
        Error(InputName(path) + ": " + error);
        return false;
    }
    return true;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::string error;
    if (IsStandardStream(path)) {
        // WriteDescriptor bypasses stdio's buffer; without the flush, text printed earlier could
        // come out after these bytes.
        std::fflush(stdout);
        if (!fileio::WriteDescriptor(STDOUT_FILENO, data, size, error)) {
            Error("standard output: " + error);
            return false;
        }
        return true;
    }
    // Has to precede the write, which would replace the input.
    if (!NotAnInput(path)) return false;
    if (!fileio::WriteAtomically(path, data, size, error)) {
        Error(path + ": " + error);
        return false;
    }
    return true;
}

bool WriteFile(const std::string& path, const std::string& text) {
    return WriteFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool WritePng(const std::string& path, const imageio::GreyImage& image) {
    std::vector<uint8_t> bytes;
    std::string error;
    // The image is encoded in memory first, so a failure here leaves an existing file untouched.
    // WriteFile then handles "-" and the check against inputs.
    if (!imageio::EncodePng(image, bytes, error)) {
        Error(path + ": " + error);
        return false;
    }
    return WriteFile(path, bytes.data(), bytes.size());
}

bool WritePng(const std::string& path, const imageio::RgbImage& image) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!imageio::EncodePng(image, bytes, error)) {
        Error(path + ": " + error);
        return false;
    }
    return WriteFile(path, bytes.data(), bytes.size());
}

}  // namespace tool
