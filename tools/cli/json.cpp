// SPDX-License-Identifier: Apache-2.0
#include "cli/json.h"

#include <cstdio>

namespace cli {

namespace {

// The length of the UTF-8 sequence at text[i], or 0 when it is not one.
size_t Utf8Length(std::string_view text, size_t i) {
    // char may be signed, which would make bytes from 0x80 up negative and upset the comparisons
    // below.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    size_t n;
    uint32_t code;
    if (b < 0x80) return 1;
    // The high bits of the first byte give the length, and its remaining bits begin the code
    // point: 0xC3 means two bytes and starts code at 3.
    if ((b & 0xE0) == 0xC0) {
        n = 2;
        code = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3;
        code = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4;
        code = b & 0x07;
    } else {
        // A continuation byte (10xxxxxx) or a byte from 0xF8 up cannot begin a sequence.
        return 0;
    }
    // Checked before the loop so that a sequence cut off by the end of text is not read past it.
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: for C3 A9, 3 shifted left by 6 is 0xC0, and with
        // 0x29 that gives 0xE9.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
    static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // kSmallest is indexed by the length: C0 80 decodes to 0, below the 0x80 that two bytes must
    // reach, and is refused.
    if (code < kSmallest[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t n = Utf8Length(text, i);
        if (n == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        // Longer sequences are copied unchanged; past this point c is a single ASCII byte.
        if (n > 1) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    // The escape is six characters and a null, which fits the eight bytes.
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    return out + "\"";
}

JsonObject& JsonObject::String(const char* key, std::string_view value) { return Raw(key, JsonString(value)); }

JsonObject& JsonObject::Int(const char* key, int64_t value) { return Raw(key, std::to_string(value)); }

JsonObject& JsonObject::Bool(const char* key, bool value) { return Raw(key, value ? "true" : "false"); }

JsonObject& JsonObject::Null(const char* key) { return Raw(key, "null"); }

JsonObject& JsonObject::Raw(const char* key, std::string json) {
    // Members keep the order of the calls, and a repeated key is added again rather than replaced.
    // The value is written out as it stands, so a caller of Raw must pass finished JSON; String
    // does its own quoting.
    members_.emplace_back(key, std::move(json));
    return *this;
}

std::string JsonObject::Inline() const {
    std::string out = "{";
    for (size_t i = 0; i < members_.size(); ++i)
        out += (i ? ", " : "") + JsonString(members_[i].first) + ": " + members_[i].second;
    return out + "}";
}

std::string JsonObject::Lines() const {
    if (members_.empty()) return "{}\n";
    std::string out = "{\n";
    for (size_t i = 0; i < members_.size(); ++i)
        out += "  " + JsonString(members_[i].first) + ": " + members_[i].second + (i + 1 < members_.size() ? ",\n" : "\n");
    return out + "}\n";
}

std::string JsonArray(const std::vector<std::string>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + values[i];
    return out + "]";
}

std::string JsonArrayLines(const std::vector<std::string>& values, int depth) {
    if (values.empty()) return "[]";
    // At depth 1 the values are indented by 4 spaces and the closing bracket by 2, in line with
    // the member's key. The opening bracket gets no indent because it follows the key on its line.
    const std::string outer(static_cast<size_t>(2 * depth), ' '), inner = outer + "  ";
    std::string out = "[\n";
    for (size_t i = 0; i < values.size(); ++i) out += inner + values[i] + (i + 1 < values.size() ? ",\n" : "\n");
    // There is no final newline: inside an object, Lines adds the comma or newline after the
    // value.
    return out + outer + "]";
}

void PrintJson(const JsonObject& object) { std::fputs(object.Lines().c_str(), stdout); }

}  // namespace cli
