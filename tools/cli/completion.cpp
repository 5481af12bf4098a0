// SPDX-License-Identifier: Apache-2.0
// The bash completion script of the tool's commands.
#include "cli/options.h"

#include <string>

#include "cli/option_parts.h"

namespace cli {

namespace {

// Builds the text of the bash script that completes the tool's commands. BashCompletion writes
// fixed shell functions and the list of command names, then appends one case branch per command
// from CompletionCase. A branch first looks at the previous word, in case it is an option waiting
// for its value, and otherwise offers option words or operands depending on whether the current
// word starts with a dash. The branches read the shell variables cur, prev, split and commands, so
// the part that sets these has to come before them. Names and word lists are pasted verbatim
// between double quotes and must be plain shell words.
std::string Words(const char* words) {
    return std::string("COMPREPLY=($(compgen -W \"") + (words ? words : "") + "\" -- \"$cur\"))";
}

// One command's case of the completion function.
std::string CompletionCase(const Command& c) {
    std::string valueCases, optionWords;
    // An option "output" with letter 'o' adds "--output -o" to the offered words and, if it takes
    // a value, the case pattern "--output|-o".
    auto add = [&](const Option& o) {
        if (!optionWords.empty()) optionWords += ' ';
        optionWords += Spelling(o);
        if (o.letter) optionWords += std::string(" -") + o.letter;
        // A flag is complete in itself, so the word after it is completed as an ordinary one and
        // needs no case on $prev.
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
        // The return in the shell branch keeps the operand completion further down from
        // overwriting the value's COMPREPLY.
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
    // For "--output=fi", _init_completion -s sets prev to the option, cur to "fi" and split to
    // true. If no value case has taken it, nothing may be offered, since the text after "=" is not
    // an operand.
    out += "            $split && return\n";
    out += "            if [[ $cur == -* ]]; then\n";
    out += "                COMPREPLY=($(compgen -W \"" + optionWords + "\" -- \"$cur\"))\n";
    out += "            else\n                " + operand + "\n            fi\n            ;;\n";
    return out;
}

}  // namespace

std::string BashCompletion(std::span<const Command* const> commands) {
    std::string names;
    for (const Command* c : commands) {
        if (!names.empty()) names += ' ';
        names += c->name;
    }
    // Without the bash-completion package, _init_completion and _filedir are not defined, so the
    // script sets the variables itself and falls back to plain compgen; split then stays false.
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
