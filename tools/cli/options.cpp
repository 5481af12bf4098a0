#include "cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace cli {

namespace {

constexpr int kFirstLongValue = 256;

// "-o, --output=FILE" or "    --json".
std::string Label(const Option& o) {
    std::string label = o.letter ? std::string("-") + o.letter + ", " : "    ";
    label += std::string("--") + o.name;
    if (o.value) label += std::string("=") + o.value;
    return label;
}

std::string Spelling(const Option& o) { return std::string("--") + o.name; }

// The usage alternatives, one a line, each prefixed by first (then by other).
std::string Alternatives(const Command& c, const char* first, const char* other) {
    std::string out;
    const char* line = c.usage;
    bool isFirst = true;
    for (;;) {
        const char* end = std::strchr(line, '\n');
        const std::string text = end ? std::string(line, end) : std::string(line);
        out += std::string(isFirst ? first : other) + "quorvane " + c.name + (text.empty() ? "" : " ") + text + "\n";
        isFirst = false;
        if (!end) break;
        line = end + 1;
    }
    return out;
}

// text wrapped at kWidth columns, the first line indented by first spaces and
// the others by rest; a '\n' in text starts a new line.
constexpr size_t kWidth = 79;

std::string Wrapped(const char* text, size_t first, size_t rest) {
    std::string out;
    size_t indent = first;
    const char* line = text;
    for (;;) {
        const char* end = std::strchr(line, '\n');
        const std::string s = end ? std::string(line, end) : std::string(line);
        std::string current(indent, ' ');
        bool empty = true;
        for (size_t i = 0; i < s.size();) {
            while (i < s.size() && s[i] == ' ') ++i;
            size_t j = s.find(' ', i);
            if (j == std::string::npos) j = s.size();
            if (j == i) break;
            const std::string word = s.substr(i, j - i);
            if (!empty && current.size() + 1 + word.size() > kWidth) {
                out += current + "\n";
                current.assign(rest, ' ');
                empty = true;
            }
            if (!empty) current += ' ';
            current += word;
            empty = false;
            i = j;
        }
        out += (empty ? std::string() : current) + "\n";
        indent = rest;
        if (!end) break;
        line = end + 1;
    }
    return out;
}

const Option kHelpOption{"help", 'h', nullptr, "print this help and exit"};

// The long names beginning with prefix (getopt's ambiguous abbreviations).
std::vector<std::string> NamesStartingWith(const Command& c, const std::string& prefix) {
    std::vector<std::string> names;
    auto consider = [&](const Option& o) {
        if (std::strncmp(o.name, prefix.c_str(), prefix.size()) == 0) names.push_back(Spelling(o));
    };
    for (const Option& o : c.options) consider(o);
    consider(kHelpOption);
    return names;
}

std::string Words(const char* words) {
    return std::string("COMPREPLY=($(compgen -W \"") + (words ? words : "") + "\" -- \"$cur\"))";
}

// One command's case of the completion function.
std::string CompletionCase(const Command& c) {
    std::string valueCases, optionWords;
    auto add = [&](const Option& o) {
        if (!optionWords.empty()) optionWords += ' ';
        optionWords += Spelling(o);
        if (o.letter) optionWords += std::string(" -") + o.letter;
        if (!o.value) return;
        std::string patterns = Spelling(o);
        if (o.letter) patterns += std::string("|-") + o.letter;
        std::string action;
        switch (o.complete) {
            case Complete::kFile: action = "_quorvane_files"; break;
            case Complete::kFolder: action = "_quorvane_files -d"; break;
            case Complete::kWords: action = Words(o.words); break;
            case Complete::kCommands: action = "COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))"; break;
            case Complete::kNone: action = "COMPREPLY=()"; break;
        }
        valueCases += "                " + patterns + ") " + action + "; return ;;\n";
    };
    for (const Option& o : c.options) add(o);
    add(kHelpOption);
    std::string operand;
    switch (c.operands) {
        case Complete::kFile: operand = "_quorvane_files"; break;
        case Complete::kFolder: operand = "_quorvane_files -d"; break;
        case Complete::kWords: operand = Words(c.operandWords); break;
        case Complete::kCommands: operand = "COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))"; break;
        case Complete::kNone: operand = "COMPREPLY=()"; break;
    }
    std::string out = std::string("        ") + c.name + ")\n";
    if (!valueCases.empty()) out += "            case $prev in\n" + valueCases + "            esac\n";
    out += "            $split && return\n";
    out += "            if [[ $cur == -* ]]; then\n";
    out += "                COMPREPLY=($(compgen -W \"" + optionWords + "\" -- \"$cur\"))\n";
    out += "            else\n                " + operand + "\n            fi\n            ;;\n";
    return out;
}

}  // namespace

std::string Parsed::Value(const char* name, std::string fallback) const {
    const auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second;
}

bool Parsed::Integer(const char* name, long long min, long long max, long long& value) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return true;
    const char* text = it->second.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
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
    const unsigned long long v = std::strtoull(text, &end, 0);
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
    if (!message.empty()) text = std::string("quorvane ") + command_->name + ": " + message + "\n";
    text += Alternatives(*command_, "usage: ", "       ");
    text += std::string("Try 'quorvane ") + command_->name + " --help' for more.\n";
    std::fputs(text.c_str(), stderr);
    return 2;
}

ParseResult Parse(const Command& command, int argc, char** argv, Parsed& out) {
    out.values_.clear();
    out.operands_.clear();
    // getopt_long wants a program name first and a null at the end.
    const std::string program = std::string("quorvane ") + command.name;
    std::vector<char*> args;
    args.reserve(static_cast<size_t>(argc) + 2);
    args.push_back(const_cast<char*>(program.c_str()));
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    const int count = argc + 1;

    // "-": operands come back in order as option 1, so options and operands
    // mix in any order whatever POSIXLY_CORRECT says; ":": a missing value is
    // told apart from an unknown option, and getopt prints nothing itself.
    std::string shorts = "-:h";
    std::vector<option> longs;
    const std::span<const Option> opts = command.options;
    for (size_t i = 0; i < opts.size(); ++i) {
        const Option& o = opts[i];
        longs.push_back({o.name, o.value ? required_argument : no_argument, nullptr,
                         kFirstLongValue + static_cast<int>(i)});
        if (o.letter) {
            shorts += o.letter;
            if (o.value) shorts += ':';
        }
    }
    longs.push_back({"help", no_argument, nullptr, 'h'});
    longs.push_back({nullptr, 0, nullptr, 0});

    auto byLetter = [&](int letter) -> const Option* {
        for (const Option& o : opts)
            if (o.letter == letter) return &o;
        return nullptr;
    };
    auto byValue = [&](int value) -> const Option* {
        const int i = value - kFirstLongValue;
        return i >= 0 && static_cast<size_t>(i) < opts.size() ? &opts[static_cast<size_t>(i)] : nullptr;
    };

    optind = 0;  // glibc: start afresh
    opterr = 0;
    for (;;) {
        const int c = getopt_long(count, args.data(), shorts.c_str(), longs.data(), nullptr);
        if (c == -1) break;
        if (c == 1) {
            out.operands_.emplace_back(optarg);
            continue;
        }
        if (c == 'h') {
            std::fputs(HelpText(command).c_str(), stdout);
            return ParseResult::kHelpShown;
        }
        const std::string given = optind - 1 < count && args[static_cast<size_t>(optind - 1)]
                                      ? args[static_cast<size_t>(optind - 1)]
                                      : std::string();
        if (c == ':') {
            const bool isLong = optopt >= kFirstLongValue;
            const Option* o = isLong ? byValue(optopt) : byLetter(optopt);
            const std::string name = !o ? given : isLong ? Spelling(*o) : std::string("-") + o->letter;
            out.UsageError("option '" + name + "' needs a value" + (o && o->value ? std::string(" (") + o->value + ")" : ""));
            return ParseResult::kUsage;
        }
        if (c == '?') {
            if (const Option* o = byValue(optopt)) {
                out.UsageError("option '" + Spelling(*o) + "' takes no value");
            } else if (optopt == 'h' && given.rfind("--", 0) == 0) {
                out.UsageError("option '--help' takes no value");
            } else if (optopt != 0) {
                out.UsageError(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
            } else {
                const std::string name = given.substr(0, given.find('='));
                const std::vector<std::string> candidates =
                    name.size() > 2 ? NamesStartingWith(command, name.substr(2)) : std::vector<std::string>{};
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
        out.values_[o->name] = o->value ? std::string(optarg) : std::string();
    }
    // What follows "--".
    for (int i = optind; i < count; ++i) out.operands_.emplace_back(args[static_cast<size_t>(i)]);
    return ParseResult::kRun;
}

int Run(const Command& command, int argc, char** argv) {
    Parsed parsed(command);
    switch (Parse(command, argc, argv, parsed)) {
        case ParseResult::kHelpShown: return 0;
        case ParseResult::kUsage: return 2;
        case ParseResult::kRun: break;
    }
    return command.run(parsed);
}

std::string UsageLines(const Command& command) { return Alternatives(command, "usage: ", "       "); }

std::string HelpText(const Command& c) {
    std::string out = Alternatives(c, "Usage: ", "  or:  ");
    std::string summary = c.summary;
    if (!summary.empty() && summary[0] >= 'a' && summary[0] <= 'z') summary[0] = static_cast<char>(summary[0] - 32);
    out += summary + ".\n";
    if (c.description && *c.description) {
        out += "\n";
        out += Wrapped(c.description, 0, 0);
    }
    out += "\nOptions:\n";
    std::vector<const Option*> all;
    for (const Option& o : c.options) all.push_back(&o);
    all.push_back(&kHelpOption);
    size_t width = 0;
    for (const Option* o : all) width = std::max(width, Label(*o).size());
    width = std::min<size_t>(width, 24);
    const size_t column = width + 4;
    for (const Option* o : all) {
        const std::string label = "  " + Label(*o);
        if (label.size() + 2 > column) {
            out += label + "\n" + Wrapped(o->help, column, column);
        } else {
            std::string text = Wrapped(o->help, column, column);
            out += label + text.substr(label.size());
        }
    }
    if (c.examples && *c.examples) {
        out += "\nExamples:\n";
        out += Wrapped(c.examples, 2, 2);
    }
    return out;
}

std::string BashCompletion(std::span<const Command* const> commands) {
    std::string names;
    for (const Command* c : commands) {
        if (!names.empty()) names += ' ';
        names += c->name;
    }
    std::string out =
        "# bash completion for quorvane                              -*- shell-script -*-\n"
        "# Written by `quorvane completion` from the commands' own descriptions.\n"
        "\n"
        "_quorvane_files()\n"
        "{\n"
        "    if declare -F _filedir >/dev/null; then\n"
        "        _filedir \"$@\"\n"
        "    elif [[ $1 == -d ]]; then\n"
        "        COMPREPLY=($(compgen -d -- \"$cur\"))\n"
        "    else\n"
        "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
        "    fi\n"
        "}\n"
        "\n"
        "_quorvane()\n"
        "{\n"
        "    local cur prev words cword split=false\n"
        "    if declare -F _init_completion >/dev/null; then\n"
        "        _init_completion -s || return\n"
        "    else\n"
        "        cur=${COMP_WORDS[COMP_CWORD]}\n"
        "        prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "        words=(\"${COMP_WORDS[@]}\")\n"
        "        cword=$COMP_CWORD\n"
        "    fi\n"
        "    local commands=\"" + names + "\"\n"
        "    if ((cword == 1)); then\n"
        "        COMPREPLY=($(compgen -W \"$commands --help --version\" -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    case ${words[1]} in\n";
    for (const Command* c : commands) out += CompletionCase(*c);
    out +=
        "    esac\n"
        "} &&\n"
        "    complete -F _quorvane quorvane\n"
        "\n"
        "# ex: filetype=sh\n";
    return out;
}

}  // namespace cli
