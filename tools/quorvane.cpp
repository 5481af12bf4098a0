// quorvane: the SDK's command-line tool. Its commands and their output are a
// stable interface that other programs parse.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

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
    {"template", "template R1 [R2 R3] -o T     one record into a 512-byte template, or three impressions consolidated", CmdTemplate},
    {"capture", "capture [--device virtual|auto] -o IMAGE.pgm  capture one image from the module", CmdCapture},
    {"info", "info [--device virtual|auto]  print the module's information block", CmdInfo},
    {"enroll", "enroll [--device virtual|auto] [--seed N] -o TEMPLATE\n"
               "                               enroll a finger (the virtual one: a synthetic finger) into a template",
     CmdEnroll},
    {"extract", "extract IMAGE [-o RECORD]    extract the minutiae of an image (print them, or write the record)",
     CmdExtract},
    {"draw", "draw IMAGE -o OUT.png [--skeleton] [--scale N]\n"
             "                               draw an image's minutiae (and skeleton) into a PNG",
     CmdDraw},
    {"match", "match REF PROBE [--level L]  print the score of two records or templates (and the verdict at L)", CmdMatch},
    {"ridges", "ridges IMAGE -o PREFIX       write the planes after each ridge step as PNG files", CmdRidges},
    {"gallery", "gallery create|add|import|list|remove G.db ...\n"
                "                               a gallery of enrolled fingers (quorvane gallery: the forms)",
     CmdGallery},
    {"identify", "identify G.db PROBE [--top K] [--level L] [--json]\n"
                 "                               the gallery's best candidates for a record, template or image",
     CmdIdentify},
    {"eval", "eval DIR [--report OUT] [--mode crop|scale] [--jobs N]\n"
             "                               error rates of a folder of FINGER_IMPRESSION images (--help: the protocol)",
     CmdEval},
};

void Usage(std::FILE* out) {
    std::fprintf(out, "usage: quorvane COMMAND [ARGS]\n\ncommands:\n");
    for (const Command& c : kCommands) std::fprintf(out, "  %s\n", c.usage);
}

int Run(int argc, char** argv) {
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

}  // namespace

// The commands report what goes wrong themselves; what escapes them (memory
// running out, a library's exception) ends here with a message, not an abort.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "quorvane: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvane: unexpected error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "quorvane: unexpected error\n");
    }
    return 1;
}
