// SPDX-License-Identifier: Apache-2.0
// The parser: getopt_long over a command's options, into Parsed.
#include "cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/option_parts.h"

namespace cli {

namespace {

// Turns a command's arguments into the values and operands of a Parsed, then runs the command. Run
// calls Parse, which builds getopt_long's tables from the Command and stores each value under the
// option's long name, whichever spelling was used. A long option is numbered from 256 plus its
// index, above every character code, so a result tells it apart from a short letter. Parsing stops
// at the first error or help request, and the command's function is then not called. getopt_long
// keeps its state in globals, so two parses must not run at the same time.
constexpr int kFirstLongValue = 256;

// The long names beginning with prefix (getopt's ambiguous abbreviations).
std::vector<std::string> NamesStartingWith(const Command& c, const std::string& prefix) {
    std::vector<std::string> names;
    auto consider = [&](const Option& o) {
        // The prefix comes without its dashes, while the names are returned with them, ready for
        // the message.
        if (std::strncmp(o.name, prefix.c_str(), prefix.size()) == 0) names.push_back(Spelling(o));
    };
    for (const Option& o : c.options) consider(o);
    consider(kHelpOption);
    return names;
}

}  // namespace

std::string Parsed::Value(const char* name, std::string fallback) const {
    const auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second;
}

bool Parsed::Integer(const char* name, long long min, long long max, long long& value) const {
    const auto it = values_.find(name);
    // An absent option counts as success and leaves value alone, so the caller can set its default
    // beforehand.
    if (it == values_.end()) return true;
    const char* text = it->second.c_str();
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it on success, so an old error
    // would look like a new one.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    // strtoll skips leading blanks and stops at the first character that is not a digit, so a
    // leading space or tab is refused here, and "12x" is caught because end points at the x.
    if (*text == '\0' || *text == ' ' || *text == '\t' || *end != '\0' || errno != 0 || v < min || v > max) {
        UsageError(std::string("--") + name + " takes " + std::to_string(min) + " to " + std::to_string(max) +
                   " (not '" + it->second + "')");
        return false;
    }
    value = v;
    return true;
}

bool Parsed::Unsigned(const char* name, unsigned long long& value) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return true;
    const char* text = it->second.c_str();
    char* end = nullptr;
    errno = 0;
    // Base 0 goes by the prefix: "0x10" is 16, "10" is 10 and "010" is read as octal, 8.
    const unsigned long long v = std::strtoull(text, &end, 0);
    // strtoull takes "-1" and wraps it to 18446744073709551615, so text that begins with a sign is
    // refused.
    if (*text == '\0' || *text == '-' || *text == '+' || *end != '\0' || errno != 0) {
        UsageError(std::string("--") + name + " takes a number from 0 to " + std::to_string(UINT64_MAX) +
                   " (not '" + it->second + "')");
        return false;
    }
    value = v;
    return true;
}

int Parsed::UsageError(const std::string& message) const {
    std::string text;
    // An empty message leaves out this line and prints just the usage and the hint.
    if (!message.empty()) text = std::string("quorvane ") + command_->name + ": " + message + "\n";
    text += UsageLines(*command_);
    text += std::string("Try 'quorvane ") + command_->name + " --help' for more.\n";
    std::fputs(text.c_str(), stderr);
    return 2;
}

ParseResult Parse(const Command& command, int argc, char** argv, Parsed& out) {
    out.values_.clear();
    out.operands_.clear();
    // getopt_long wants a program name first and a null at the end.
    const std::string program = std::string("quorvane ") + command.name;
    // These pointers refer to program's buffer and to the caller's argv, so both must stay in
    // place until parsing is done.
    std::vector<char*> args;
    args.reserve(static_cast<size_t>(argc) + 2);
    args.push_back(const_cast<char*>(program.c_str()));
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    // Counts the program name but not the closing null.
    const int count = argc + 1;

    // "-": operands come back in order as option 1, so options and operands
    // mix in any order whatever POSIXLY_CORRECT says; ":": a missing value is
    // told apart from an unknown option, and getopt prints nothing itself.
    std::string shorts = "-:h";
    std::vector<option> longs;
    const std::span<const Option> opts = command.options;
    for (size_t i = 0; i < opts.size(); ++i) {
        const Option& o = opts[i];
        // The index in the returned number lets byValue find the Option again: the third option
        // returns 258, and 258 - 256 is index 2.
        longs.push_back({o.name, o.value ? required_argument : no_argument, nullptr,
                         kFirstLongValue + static_cast<int>(i)});
        if (o.letter) {
            shorts += o.letter;
            // The colon tells getopt that the letter takes a value, as in "o:".
            if (o.value) shorts += ':';
        }
    }
    // Returning 'h' makes --help and -h arrive as the same result, so one test below serves both.
    longs.push_back({"help", no_argument, nullptr, 'h'});
    // getopt_long is given no count for this table and stops at the zero entry.
    longs.push_back({nullptr, 0, nullptr, 0});

    auto byLetter = [&](int letter) -> const Option* {
        for (const Option& o : opts)
            if (o.letter == letter) return &o;
        return nullptr;
    };
    // It may be asked about a letter too: 'x' is 120, which gives a negative index and so nullptr.
    auto byValue = [&](int value) -> const Option* {
        const int i = value - kFirstLongValue;
        return i >= 0 && static_cast<size_t>(i) < opts.size() ? &opts[static_cast<size_t>(i)] : nullptr;
    };

    optind = 0;  // glibc: start afresh
    opterr = 0;
    for (;;) {
        const int c = getopt_long(count, args.data(), shorts.c_str(), longs.data(), nullptr);
        // Reached at the end of the arguments or at "--"; in the second case optind stands at the
        // first argument after it, and the loop at the end collects the rest as operands.
        if (c == -1) break;
        if (c == 1) {
            out.operands_.emplace_back(optarg);
            continue;
        }
        if (c == 'h') {
            // Help is printed as soon as it is met, so mistakes later on the line go unreported,
            // while one before it has already ended the parse.
            std::fputs(HelpText(command).c_str(), stdout);
            return ParseResult::kHelpShown;
        }
        // After a long option, optind has moved past it, so its text is one back. Within a group
        // such as -ab it has not moved yet, which is why the messages for short letters use
        // optopt.
        const std::string given = optind - 1 < count && args[static_cast<size_t>(optind - 1)]
                                      ? args[static_cast<size_t>(optind - 1)]
                                      : std::string();
        if (c == ':') {
            // optopt holds the number from the tables: 256 or more for a long option, otherwise
            // the letter.
            const bool isLong = optopt >= kFirstLongValue;
            const Option* o = isLong ? byValue(optopt) : byLetter(optopt);
            const std::string name = !o ? given : isLong ? Spelling(*o) : std::string("-") + o->letter;
            out.UsageError("option '" + name + "' needs a value" + (o && o->value ? std::string(" (") + o->value + ")" : ""));
            return ParseResult::kUsage;
        }
        if (c == '?') {
            // For '?', optopt separates the cases: a long option's number means a flag was written
            // with "=value", a letter means an unknown short option, and 0 means a long name that
            // is unknown or ambiguous.
            if (const Option* o = byValue(optopt)) {
                out.UsageError("option '" + Spelling(*o) + "' takes no value");
            } else if (optopt == 'h' && given.rfind("--", 0) == 0) {
                out.UsageError("option '--help' takes no value");
            } else if (optopt != 0) {
                out.UsageError(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
            } else {
                // Cuts off a value, so "--lev=3" is reported as "--lev".
                const std::string name = given.substr(0, given.find('='));
                const std::vector<std::string> candidates =
                    name.size() > 2 ? NamesStartingWith(command, name.substr(2)) : std::vector<std::string>{};
                // A single match is not ambiguous, so the list is shown only for two or more: with
                // "input" and "index", "--in" names both.
                if (candidates.size() > 1) {
                    std::string list;
                    for (const std::string& s : candidates) list += (list.empty() ? "" : ", ") + s;
                    out.UsageError("ambiguous option '" + name + "' (" + list + ")");
                } else {
                    out.UsageError("unknown option '" + name + "'");
                }
            }
            return ParseResult::kUsage;
        }
        const Option* o = c >= kFirstLongValue ? byValue(c) : byLetter(c);
        if (!o) {
            out.UsageError("unknown option '" + given + "'");
            return ParseResult::kUsage;
        }
        // A flag is stored with an empty string, which is enough for Has. Assigning rather than
        // inserting lets a repeated option replace its earlier value.
        out.values_[o->name] = o->value ? std::string(optarg) : std::string();
    }
    // What follows "--".
    for (int i = optind; i < count; ++i) out.operands_.emplace_back(args[static_cast<size_t>(i)]);
    return ParseResult::kRun;
}

int Run(const Command& command, int argc, char** argv) {
    // parsed keeps a pointer to command, which must therefore outlive it.
    Parsed parsed(command);
    switch (Parse(command, argc, argv, parsed)) {
        case ParseResult::kHelpShown: return 0;
        case ParseResult::kUsage: return 2;
        case ParseResult::kRun: break;
    }
    return command.run(parsed);
}

}  // namespace cli
