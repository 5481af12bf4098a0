// File helpers of the tool: whole-file reads and writes with messages that
// name the file and what went wrong.
//
// Reads are bounded (a record or template file by its 512 bytes, an image by
// what the image readers take). Every write replaces its file whole or
// leaves it as it was (fileio::WriteAtomically), and no write replaces a file
// that this run of the tool has read: `extract img.pgm -o img.pgm` is
// refused, however the two paths are spelled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imageio/image_io.h"

namespace tool {

// The largest record or template file: a template.
inline constexpr size_t kRecordFileLimit = 512;

// Reads a whole file of at most limit bytes. On failure prints
// "quorvane: FILE: reason" and returns false; a longer file is "not WHAT
// (larger than LIMIT bytes)".
bool ReadFile(const std::string& path, size_t limit, const char* what, std::vector<uint8_t>& out);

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

// Prints "quorvane: message" to stderr.
void Error(const std::string& message);

// Finds "-o PATH" among the arguments; removes both from args. Empty if absent.
std::string TakeOutputOption(std::vector<std::string>& args);

}  // namespace tool
