// SPDX-License-Identifier: Apache-2.0
// printf-style formatting into a std::string, of any length.
#pragma once

#include <string>

namespace eval {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string Format(const char* format, ...);

}  // namespace eval
