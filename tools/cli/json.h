// SPDX-License-Identifier: Apache-2.0
// The --json output of the commands: one object on standard output, its
// members one a line, nested values on the member's line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// A JSON string literal: quotes, backslashes and control characters escaped;
// bytes that are not UTF-8 become U+FFFD, so that the output stays JSON
// whatever a file name holds.
std::string JsonString(std::string_view text);

// Builds one object, member by member, in order.
class JsonObject {
public:
    JsonObject& String(const char* key, std::string_view value);
    JsonObject& Int(const char* key, int64_t value);
    JsonObject& Bool(const char* key, bool value);
    JsonObject& Null(const char* key);
    JsonObject& Raw(const char* key, std::string json);  // a value already written as JSON

    // {"a": 1, "b": "x"} on one line.
    std::string Inline() const;
    // The object with one member a line and a final newline.
    std::string Lines() const;

private:
    std::vector<std::pair<std::string, std::string>> members_;
};

// [a, b, c] of values already written as JSON.
std::string JsonArray(const std::vector<std::string>& values);
// The same with one value a line: depth 1 for a member of JsonObject::Lines,
// depth 0 for an array that is the whole output.
std::string JsonArrayLines(const std::vector<std::string>& values, int depth = 1);

// Prints object.Lines() to standard output.
void PrintJson(const JsonObject& object);

}  // namespace cli
