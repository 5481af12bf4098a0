// SPDX-License-Identifier: Apache-2.0
// quorvane: the SDK's command-line tool. Its commands and their output are a
// stable interface that other programs parse.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "commands.h"

namespace {

// Dispatches the command line: main calls Run, which answers the tool-wide help and version
// options itself or hands the remaining arguments to the command that Find picks from kCommands.
// The same table feeds the help listing, the usage line, the help command and the completion
// script, so an entry added there reaches them all. Help and Completion are declared ahead of
// their bodies because their descriptors hold their addresses and the table holds the descriptors,
// while both bodies read the table.
int Help(const cli::Parsed& args);
int Completion(const cli::Parsed& args);

const cli::Command kHelpCommand = {
    "help",
    "print the help of the tool or of one command",
    "[COMMAND]",
    "",
    {},
    "quorvane help match",
    Help,
    cli::Complete::kCommands,
};

const cli::Command kCompletionCommand = {
    "completion",
    "print the bash completion script",
    "[bash]",
    "Installed packages carry it in /usr/share/bash-completion/completions;\n"
    "from a build folder, load it into the running shell.",
    {},
    "source <(quorvane completion bash)",
    Completion,
    cli::Complete::kWords,
    "bash",
};

// Every command, in the order the tool's help lists them.
const cli::Command* const kCommands[] = {
    &tool::kVersionCommand, &tool::kDemoCommand,    &tool::kQualityCommand, &tool::kTemplateCommand,
    &tool::kCaptureCommand, &tool::kInfoCommand,    &tool::kEnrollCommand,  &tool::kExtractCommand,
    &tool::kDrawCommand,    &tool::kMatchCommand,   &tool::kRidgesCommand,  &tool::kGalleryCommand,
    &tool::kIdentifyCommand, &tool::kEvalCommand,   &kHelpCommand,          &kCompletionCommand,
};

// Compares whole names, case included, so "mat" does not find "match". An unknown name gives
// nullptr, and the caller words the error.
const cli::Command* Find(const char* name) {
    for (const cli::Command* c : kCommands)
        if (std::strcmp(name, c->name) == 0) return c;
    return nullptr;
}

std::string ToolHelp() {
    std::string out =
        "Usage: quorvane COMMAND [OPTIONS] [ARGUMENTS]\n"
        "  or:  quorvane --version\n"
        "The Quorvane fingerprint SDK's tool: the module (capture, info, enroll),\n"
        "images into feature records (extract, draw, ridges), records into templates\n"
        "(template, quality), comparisons (match) and evaluations (eval).\n"
        "\n"
        "`quorvane COMMAND --help` describes a command. A file operand or -o value of\n"
        "\"-\" is standard input or output. Exit status: 0 success, 1 failure (or \"no\n"
        "match\" where a decision is asked for), 2 usage error.\n"
        "\n"
        "Commands:\n";
    for (const cli::Command* c : kCommands) {
        std::string name = c->name;
        // Pads the name to 12 characters to line the summaries up: "match" gets 7 spaces. resize
        // also cuts, so a name must stay shorter than 12 to be shown whole with a gap after it.
        name.resize(12, ' ');
        out += "  " + name + c->summary + "\n";
    }
    out +=
        "\n"
        "Options:\n"
        "  -h, --help     print this help and exit\n"
        "      --version  print the tool's and the SDK's version and the build, and exit\n"
        "\n"
        "Examples:\n"
        "  quorvane extract 101_1.png -o 101_1.rec\n"
        "  quorvane extract - -o - < 101_1.png | quorvane template - -o 101.tpl\n"
        "  quorvane match 101.tpl 101_2.rec --level 3\n";
    return out;
}

// Goes to stderr, so a program reading the tool's standard output gets none of it.
void ToolUsage() {
    std::fputs("usage: quorvane COMMAND [OPTIONS] [ARGUMENTS]   (commands:", stderr);
    for (const cli::Command* c : kCommands) std::fprintf(stderr, " %s", c->name);
    std::fputs(")\nTry 'quorvane --help' for more.\n", stderr);
}

int Help(const cli::Parsed& args) {
    if (args.operands().empty()) {
        std::fputs(ToolHelp().c_str(), stdout);
        return 0;
    }
    // From here on there is exactly one operand, which makes operands()[0] below valid.
    if (args.operands().size() > 1) return args.UsageError("one command at a time");
    const cli::Command* c = Find(args.operands()[0].c_str());
    if (!c) return args.UsageError("no command '" + args.operands()[0] + "'");
    std::fputs(cli::HelpText(*c).c_str(), stdout);
    return 0;
}

int Completion(const cli::Parsed& args) {
    // No operand means the same as "bash". The size is tested before operands()[0] is read, since
    // the list may be empty.
    if (args.operands().size() > 1 || (args.operands().size() == 1 && args.operands()[0] != "bash"))
        return args.UsageError("bash is the one shell it knows");
    std::fputs(cli::BashCompletion(kCommands).c_str(), stdout);
    return 0;
}

int Run(int argc, char** argv) {
    // Must come before argv[1] is used: without arguments that entry is null, and strcmp may not
    // be given null.
    if (argc < 2) {
        ToolUsage();
        return 2;
    }
    const char* first = argv[1];
    // Only the first argument is looked at here; in "match --help" the option is passed on to
    // cli::Run with the rest.
    if (std::strcmp(first, "-h") == 0 || std::strcmp(first, "--help") == 0) {
        std::fputs(ToolHelp().c_str(), stdout);
        return 0;
    }
    if (std::strcmp(first, "--version") == 0) {
        std::fputs(tool::VersionText().c_str(), stdout);
        return 0;
    }
    // Drops the program and command names: "quorvane match a b" has argc 4, so the command gets 2
    // arguments starting at "a".
    if (const cli::Command* c = Find(first)) return cli::Run(*c, argc - 2, argv + 2);
    // The leading dash only chooses the wording; both cases end with status 2.
    std::fprintf(stderr, "quorvane: %s '%s'\n", first[0] == '-' ? "unknown option" : "unknown command", first);
    ToolUsage();
    return 2;
}

}  // namespace

// The commands report what goes wrong themselves; what escapes them (memory
// running out, a library's exception) ends here with a message, not an abort.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to stand first to be reached.
        std::fprintf(stderr, "quorvane: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvane: unexpected error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "quorvane: unexpected error\n");
    }
    // Reached only from the handlers above; 1 is failure, kept apart from 2 for usage errors.
    return 1;
}
