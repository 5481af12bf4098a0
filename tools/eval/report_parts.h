// SPDX-License-Identifier: Apache-2.0
// What the report writers share (report_json.cpp, report_csv.cpp,
// report_det.cpp, report_histogram.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace eval {

// Text inside an SVG element: <, > and & escaped.
inline std::string XmlText(const std::string& s) {
    std::string out;
    for (const char c : s) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

inline unsigned long long Count(const std::vector<int32_t>& v) { return static_cast<unsigned long long>(v.size()); }

}  // namespace eval
