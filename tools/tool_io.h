// SPDX-License-Identifier: Apache-2.0
// File helpers of the tool: whole-file reads and writes with messages that
// name the file and what went wrong.
//
// Reads are bounded (a record or template file by its 512 bytes, an image by
// what the image readers take). Every write replaces its file whole or
// leaves it as it was (fileio::WriteAtomically), and no write replaces a file
// that this run of the tool has read: `extract img.pgm -o img.pgm` is
// refused, however the two paths are spelled.
//
// The path "-" is standard input for a read (once a run) and standard output
// for a write, which goes out as it is: there is no file to replace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imageio/image_io.h"

namespace tool {

// The largest record or template file: a template.
inline constexpr size_t kRecordFileLimit = 512;

// "-": standard input or output.
inline bool IsStandardStream(const std::string& path) { return path == "-"; }

// How a path is named in messages ("standard input" for "-").
std::string InputName(const std::string& path);

// Reads a whole file of at most limit bytes. On failure prints
// "quorvane: FILE: reason" and returns false; a longer file is "not WHAT
// (larger than LIMIT bytes)".
bool ReadFile(const std::string& path, size_t limit, const char* what, std::vector<uint8_t>& out);

// The one loader of records and templates: a 370-byte feature record or a
// 512-byte template whose header the exports accept. Every command that reads
// one reads it here, so all refuse the same files with the same message
// ("PATH: not a feature record or template (...)").
bool ReadRecordOrTemplate(const std::string& path, std::vector<uint8_t>& bytes);

// The same checks on bytes already read (size and header). Prints the
// message and returns false when they fail.
bool CheckRecordOrTemplate(const std::string& path, const std::vector<uint8_t>& bytes);

// Reads the bytes of an image file (at most imageio::kMaxFileBytes) without
// a message: false with the reason in error. Safe to call from several threads.
bool ReadImageBytes(const std::string& path, std::vector<uint8_t>& out, std::string& error);

// Reads and decodes an image file (PGM, PNG, TIFF). On failure prints the reason.
bool ReadImage(const std::string& path, imageio::GreyImage& image);

// Writes bytes to a file, replacing it whole; on failure prints the reason
// (the system's, e.g. "No space left on device") and the file is as it was.
bool WriteFile(const std::string& path, const uint8_t* data, size_t size);
bool WriteFile(const std::string& path, const std::string& text);
bool WritePng(const std::string& path, const imageio::GreyImage& image);
bool WritePng(const std::string& path, const imageio::RgbImage& image);

// Caller text (gallery ids and labels, names read from files) as it may be
// printed on a terminal: control characters and backslashes become \xNN and
// \\, so a name can neither forge an output line nor send escape codes.
std::string Printable(const std::string& text);

// Prints "quorvane: message" to stderr, with Printable's escapes.
void Error(const std::string& message);

// Where a command's report lines go: standard output, or standard error when
// standard output carries the command's data (-o -) or its JSON object.
std::FILE* Messages();
void SendMessagesToStandardError();

}  // namespace tool
