// quorvane: the SDK's command-line tool. Its commands and their output are a
// stable interface that other programs parse.
#include <cstdio>
#include <cstring>

#include "commands.h"

namespace {

struct Command {
    const char* name;
    const char* usage;
    int (*run)(int argc, char** argv);
};

constexpr Command kCommands[] = {
    {"version", "version                      print the SDK version string", CmdVersion},
    {"demo", "demo                         run the SDK's whole job on the built-in default", CmdDemo},
    {"quality", "quality TEMPLATE             print the quality value of a template", CmdQuality},
    {"ridges", "ridges IMAGE -o PREFIX       write the planes after each ridge step as PNG files", CmdRidges},
};

void Usage(std::FILE* out) {
    std::fprintf(out, "usage: quorvane COMMAND [ARGS]\n\ncommands:\n");
    for (const Command& c : kCommands) std::fprintf(out, "  %s\n", c.usage);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        Usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const Command& c : kCommands)
        if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
    std::fprintf(stderr, "quorvane: unknown command '%s'\n", argv[1]);
    Usage(stderr);
    return 2;
}
