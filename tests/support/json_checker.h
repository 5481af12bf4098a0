// SPDX-License-Identifier: Apache-2.0
// A strict check that a text is one JSON value and nothing else, for the
// tests of the tool's --json output.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>

namespace testutil {

// Checks that text is one JSON value and nothing else.
class JsonChecker {
public:
    explicit JsonChecker(const std::string& text) : s_(text) {}
    // Skips space, parses one value and skips space again, and passes only if that brings i_ to
    // the end, so "1 2" fails. The position is not rewound, so each checker serves a single call.
    bool Valid() {
        Space();
        if (!Value()) return false;
        Space();
        return i_ == s_.size();
    }

private:
    void Space() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    bool Literal(const char* word) {
        const std::string w(word);
        if (s_.compare(i_, w.size(), w) != 0) return false;
        i_ += w.size();
        return true;
    }
    bool String() {
        if (s_[i_] != '"') return false;
        for (++i_; i_ < s_.size(); ++i_) {
            // The unsigned type lets bytes from 0x80 up, as in UTF-8 text, pass the control
            // character test below; as a negative char they would fail it.
            const unsigned char c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                if (++i_ >= s_.size()) return false;
                if (s_[i_] == 'u') {
                    // Leaves i_ on the fourth hex digit, and the outer loop then steps past it.
                    for (int k = 0; k < 4; ++k)
                        if (++i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_]))) return false;
                } else if (std::string("\"\\/bfnrt").find(s_[i_]) == std::string::npos) {
                    return false;
                }
            }
        }
        return false;
    }
    bool Number() {
        const size_t start = i_;
        if (s_[i_] == '-') ++i_;
        while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.' ||
                                  s_[i_] == 'e' || s_[i_] == 'E' || s_[i_] == '+' || s_[i_] == '-'))
            ++i_;
        // Testing i_ > start first keeps the index i_ - 1 valid when nothing was taken. The last
        // character must be a digit, so "-", "1." and "2e" fail.
        return i_ > start && std::isdigit(static_cast<unsigned char>(s_[i_ - 1]));
    }
    // Dispatches on the first character and calls itself for the members of objects and arrays, so
    // nesting depth is stack depth.
    bool Value() {
        if (i_ >= s_.size()) return false;
        const char c = s_[i_];
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++i_;
            Space();
            if (i_ < s_.size() && s_[i_] == close) return ++i_, true;
            for (;;) {
                Space();
                if (c == '{') {
                    if (!String()) return false;
                    Space();
                    if (i_ >= s_.size() || s_[i_++] != ':') return false;
                    Space();
                }
                if (!Value()) return false;
                Space();
                if (i_ >= s_.size()) return false;
                // After a comma the loop demands another member, so "[1,]" fails: the nested Value
                // finds "]" and Number takes nothing.
                if (s_[i_] == ',') {
                    ++i_;
                    continue;
                }
                return s_[i_++] == close;
            }
        }
        if (c == '"') return String();
        if (c == 't') return Literal("true");
        if (c == 'f') return Literal("false");
        if (c == 'n') return Literal("null");
        return Number();
    }
    // Held by reference: the string passed in must outlive the checker.
    const std::string& s_;
    size_t i_ = 0;
};

}  // namespace testutil
