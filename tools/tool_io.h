// File helpers of the tool: whole-file reads and writes with messages that
// name the file and what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tool {

// Reads a whole file. On failure prints "quorvane: FILE: reason" and returns false.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out);

// Writes bytes to a file (replacing it). On failure prints the reason.
bool WriteFile(const std::string& path, const uint8_t* data, size_t size);

// Prints "quorvane: message" to stderr.
void Error(const std::string& message);

// Finds "-o PATH" among the arguments; removes both from args. Empty if absent.
std::string TakeOutputOption(std::vector<std::string>& args);

}  // namespace tool
