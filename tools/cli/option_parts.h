// SPDX-License-Identifier: Apache-2.0
// How an option is written on the command line, and the option every command
// has, for the parser, the help text and the completion alike.
#pragma once

#include <string>

#include "cli/options.h"

namespace cli {

inline std::string Spelling(const Option& o) { return std::string("--") + o.name; }

// -h, --help.
inline const Option kHelpOption{"help", 'h', nullptr, "print this help and exit"};

}  // namespace cli
