// SPDX-License-Identifier: Apache-2.0
// The option parser of every quorvane command: each command describes itself
// once (a Command: its usage lines, options and examples), and the same
// description gives its parsing, its --help text, its man page (help2man reads
// --help) and its part of the bash completion.
//
// Parsing is getopt_long's: --opt=value and --opt value, -o value and
// -ovalue, unambiguous prefixes of long options, options anywhere among the
// operands, "--" ending the options, and "-" an operand (standard input or
// output, as the command says). -h and --help are every command's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace cli {

// How a value is completed in the shell.
enum class Complete {
    kNone,    // nothing to offer
    kFile,    // file names
    kFolder,  // folder names
    kWords,   // the words listed in Option::words (Command::operandWords)
    kCommands,  // the tool's command names
};

struct Option {
    const char* name;            // long name without "--", e.g. "level"
    char letter;                 // short letter ('o'), or 0
    const char* value;           // the value's name in help ("L"), or nullptr for a flag
    const char* help;            // one line, or several joined by '\n'
    Complete complete = Complete::kNone;
    const char* words = nullptr;  // for kWords: "virtual auto"
};

class Parsed;

struct Command {
    const char* name;         // "match"
    const char* summary;      // one line: `quorvane --help`, the man page's NAME
    const char* usage;        // synopsis after "quorvane NAME ", one alternative a line
    const char* description;  // a short paragraph or two (may be empty)
    std::span<const Option> options;
    const char* examples;     // lines of examples, each "command  # what it does" or a plain line
    int (*run)(const Parsed& args);
    Complete operands = Complete::kFile;  // what the operands are, for completion
    const char* operandWords = nullptr;   // for kWords
};

// The options and operands given to one command.
class Parsed {
public:
    explicit Parsed(const Command& command) : command_(&command) {}

    const Command& command() const { return *command_; }
    bool Has(const char* name) const { return values_.count(name) != 0; }
    // The value of an option given with one (the last one when given twice),
    // or fallback when it was not given.
    std::string Value(const char* name, std::string fallback = {}) const;
    const std::vector<std::string>& operands() const { return operands_; }

    // An integer option in [min, max]: false, with a usage message, for
    // anything else. value is left as it was when the option is absent.
    bool Integer(const char* name, long long min, long long max, long long& value) const;
    // An unsigned 64-bit option (decimal, or hexadecimal after 0x), such as a seed.
    bool Unsigned(const char* name, unsigned long long& value) const;

    // Prints "quorvane NAME: message", the usage lines and where help is to
    // stderr, and returns 2 (the usage exit status).
    int UsageError(const std::string& message) const;

    // Filled by Parse.
    std::map<std::string, std::string> values_;
    std::vector<std::string> operands_;

private:
    const Command* command_;
};

enum class ParseResult {
    kRun,        // run the command with the parsed arguments
    kHelpShown,  // --help was given and printed: exit 0
    kUsage,      // a usage error was printed: exit 2
};

// Parses argv[0..argc) (the arguments after the command's name).
ParseResult Parse(const Command& command, int argc, char** argv, Parsed& out);

// Parses and runs the command: its exit status.
int Run(const Command& command, int argc, char** argv);

// The --help text of a command.
std::string HelpText(const Command& command);

// The usage lines of a command ("usage: quorvane NAME ..."), as usage errors show them.
std::string UsageLines(const Command& command);

// The bash completion script for a tool of these commands.
std::string BashCompletion(std::span<const Command* const> commands);

}  // namespace cli
