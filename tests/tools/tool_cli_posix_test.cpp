// SPDX-License-Identifier: Apache-2.0
// The quorvane tool's command line as scripts meet it: every command's help
// on standard output with exit 0, usage errors with exit 2, the spellings of
// options, "-" for standard input and output, one loader for records and
// templates, --json as one JSON object, match --pairs.
#include <gtest/gtest.h>

#if defined(QUORVANE_TOOL)
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/json_checker.h"
#include "tool_cli_fixture.h"
#endif

namespace {

#if defined(QUORVANE_TOOL)

using testutil::JsonChecker;

// The help test walks this list, so a new command is covered only once it is added here. Each name
// must also have its own line in the top-level help.
const char* const kCommands[] = {"version", "demo",   "quality", "template", "capture", "info",
                                 "enroll",  "extract", "draw",   "match",    "ridges",  "gallery",
                                 "identify", "eval",   "help",   "completion"};

TEST_F(ToolCli, EveryCommandHasHelpOnStandardOutput) {
    for (const char* command : kCommands) {
        SCOPED_TRACE(command);
        for (const char* flag : {"--help", "-h"}) {
            const Outcome r = Tool(std::string(command) + " " + flag);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            // rfind with position 0 can only match at the very start, so this is a starts-with
            // test: nothing may be printed ahead of the usage line.
            EXPECT_EQ(r.out.rfind(std::string("Usage: quorvane ") + command, 0), 0u) << r.out;
            EXPECT_NE(r.out.find("\nExamples:\n  "), std::string::npos) << r.out;
            // One screen: at most 24 lines of at most 79 columns.
            size_t lines = 0, start = 0;
            // Each pass measures one line without its newline and then steps past it: for
            // "ab\ncd\n" the widths are 2 and 2 and lines ends at 2. Text after the last newline
            // would not be counted. The width is in bytes, so a character outside ASCII counts
            // more than once.
            for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1, ++lines)
                EXPECT_LE(end - start, 79u) << r.out.substr(start, end - start);
            EXPECT_LE(lines, 24u) << r.out;
        }
        EXPECT_EQ(Tool(std::string("help ") + command).out, Tool(std::string(command) + " --help").out);
        // A usage error: the reason and the usage on standard error, exit 2.
        const Outcome bad = Tool(std::string(command) + " --no-such-option");
        // Status 2 is kept for a wrong command line; the tests below expect 1 when a well-formed
        // command fails or finds no match.
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(bad.out, "");
        EXPECT_NE(bad.err.find(std::string("quorvane ") + command + ": unknown option '--no-such-option'"),
                  std::string::npos)
            << bad.err;
        // Errors spell "usage:" in lower case while the help text starts with "Usage:", so the two
        // checks cannot stand in for each other.
        EXPECT_NE(bad.err.find(std::string("usage: quorvane ") + command), std::string::npos) << bad.err;
    }
    const Outcome top = Tool("--help");
    EXPECT_EQ(top.status, 0);
    // The newline and two spaces before the name and the space after it tie the match to the
    // command's own line, so a mention inside another command's description does not count.
    for (const char* command : kCommands) EXPECT_NE(top.out.find(std::string("\n  ") + command + " "), std::string::npos);
    EXPECT_EQ(Tool("").status, 2);
    EXPECT_EQ(Tool("nonsense").status, 2);
    EXPECT_EQ(Tool("--nonsense").status, 2);
}

TEST_F(ToolCli, VersionNamesTheToolTheSdkAndTheBuild) {
    const Outcome sdk = Tool("version");
    ASSERT_EQ(sdk.status, 0);
    const Outcome v = Tool("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("quorvane ", 0), 0u) << v.out;
    // The output of the version command is compared whole, including its line end, so nothing may
    // follow the SDK string on that line.
    EXPECT_NE(v.out.find("SDK version string: " + sdk.out), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("build: Linux "), std::string::npos) << v.out;
    EXPECT_NE(v.out.find(", SIMD path "), std::string::npos) << v.out;
    // The parenthesis is left open on purpose: further built paths may follow plain, depending on
    // the processor family.
    EXPECT_NE(v.out.find("(built: plain"), std::string::npos) << v.out;
    // The path the environment asks for, where the processor runs it.
    EXPECT_NE(Sh("QUORVANE_SIMD=plain \"$Q\" --version").out.find("SIMD path plain"), std::string::npos);
}

TEST_F(ToolCli, OptionSpellingsAndTheEndOfOptions) {
    MakeImageAndRecords();
    // The run without a level gives the bare score with its line end. With --level 3 the verdict
    // comes as one more line, so the expected output below is this text plus "match\n".
    const std::string score = Tool("match img.rec img.tpl").out;
    // The option is tried after the operands with "=", before them with a separate value, and
    // between them as an unambiguous abbreviation.
    for (const char* args : {"match img.rec img.tpl --level=3", "match --level 3 img.rec img.tpl",
                             "match img.rec --lev=3 img.tpl", "match -- img.rec img.tpl --level=3"}) {
        const Outcome r = Tool(args);
        // Two dashes followed by a space occur only in the last entry; in the others a letter
        // follows the dashes.
        if (std::string(args).find("-- ") != std::string::npos) {
            EXPECT_EQ(r.status, 2) << args;  // after --, "--level=3" is a third operand
            continue;
        }
        EXPECT_EQ(r.status, 0) << args << r.err;
        EXPECT_EQ(r.out, score + "match\n") << args;
    }
    // A file whose name starts with a dash, after "--".
    fs::copy_file(Path("img.pgm"), Path("-img.pgm"));
    // The copy has the same bytes, so equal output shows that the dashed name was opened as a
    // file.
    EXPECT_EQ(Tool("extract -- -img.pgm").out, Tool("extract img.pgm").out);
    // Without "--" the same name is parsed as short options, which makes it a usage error and not
    // a missing file.
    EXPECT_EQ(Tool("extract -img.pgm").status, 2);
    EXPECT_EQ(Tool("extract --output=a.rec img.pgm").status, 0);
    // A short option takes its value from the rest of the same argument, here b.rec.
    EXPECT_EQ(Tool("extract -ob.rec img.pgm").status, 0);
    EXPECT_EQ(Get("a.rec"), Get("img.rec"));
    EXPECT_EQ(Get("b.rec"), Get("img.rec"));
}

TEST_F(ToolCli, StandardInputAndOutput) {
    MakeImageAndRecords();
    // The pipe of the docs: an image through extraction into a template.
    const Outcome pipe = Sh("\"$Q\" extract - -o - < img.pgm | \"$Q\" template - -o t.tpl");
    // The shell reports the status of the last command in a pipe, so this covers template only. A
    // failed extract shows in the comparison of the templates on the next line.
    EXPECT_EQ(pipe.status, 0) << pipe.err;
    EXPECT_EQ(Get("t.tpl"), Get("img.tpl"));
    EXPECT_EQ(Sh("\"$Q\" extract img.pgm -o - > piped.rec").status, 0);
    EXPECT_EQ(Get("piped.rec"), Get("img.rec"));
    EXPECT_EQ(Sh("\"$Q\" quality - < img.tpl").out, Tool("quality img.tpl").out);
    // Standard input takes the place of the operand written as "-", here the reference, so the run
    // to compare with names img.tpl first.
    EXPECT_EQ(Sh("\"$Q\" match - img.rec < img.tpl").out, Tool("match img.tpl img.rec").out);
    EXPECT_EQ(Sh("\"$Q\" template - -o - < img.rec > t2.tpl").status, 0);
    EXPECT_EQ(Get("t2.tpl"), Get("img.tpl"));
    // A capture into a pipe: the image on standard output, the report line on standard error.
    const Outcome capture = Sh("\"$Q\" capture --device virtual -o - | \"$Q\" extract - -o c.rec");
    EXPECT_EQ(capture.status, 0) << capture.err;
    EXPECT_NE(capture.err.find("captured 152 x 200 -> -"), std::string::npos) << capture.err;
    // 370 bytes is the size of one record. The report line has to stay out of the pipe, or extract
    // would read it as part of the image.
    EXPECT_EQ(Get("c.rec").size(), 370u);
    // The progress of an enrollment into a pipe goes to standard error.
    const Outcome enroll = Sh("\"$Q\" enroll --device virtual -o - > e.tpl");
    EXPECT_EQ(enroll.status, 0) << enroll.err;
    EXPECT_NE(enroll.err.find("attempt 1 of 4"), std::string::npos);
    // Exactly one template of 512 bytes: a single progress line on standard output would make the
    // file longer.
    EXPECT_EQ(Get("e.tpl").size(), 512u);
    // Standard input is read once, and not from a terminal.
    const Outcome twice = Sh("\"$Q\" match - - < img.rec");
    // The command line is well formed, so this is a failure with status 1 and not a usage error.
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.err.find("standard input is read once"), std::string::npos) << twice.err;
    // An output that is the file behind standard input is refused.
    const std::string image = Get("img.pgm");
    // The tool is given only "-" for its input, so the clash has to be found from the open file
    // behind standard input, not by comparing the two arguments.
    const Outcome same = Sh("\"$Q\" draw - -o img.pgm < img.pgm");
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.err.find("img.pgm: is an input of this command (standard input)"), std::string::npos) << same.err;
    // The refusal must come before the output is opened for writing, since that would already have
    // emptied the image.
    EXPECT_EQ(Get("img.pgm"), image);
    // The JSON object and the record would both go to standard output, so the combination is
    // turned down as a usage error.
    EXPECT_EQ(Tool("extract img.pgm --json -o -").status, 2);
    EXPECT_EQ(Tool("ridges img.pgm -o -").status, 2);
}

TEST_F(ToolCli, OneLoaderForRecordsAndTemplates) {
    MakeImageAndRecords();
    Put("short.bin", std::string(100, '\x33'));
    // The damaged record keeps its length of 370 bytes, so the size check lets it through and only
    // the check of the first bytes can refuse it. short.bin fails on size instead.
    std::string bad = Get("img.rec");
    bad[0] = 'x';
    Put("bad.rec", bad);
    struct Case {
        const char* file;
        const char* reason;
    } cases[] = {{"short.bin", "(100 bytes; a record has 370, a template 512)"},
                 {"bad.rec", "(its first bytes are not \"30\" and \"0\" or \"1\")"}};
    for (const Case& c : cases) {
        const std::string message = std::string(c.file) + ": not a feature record or template " + c.reason;
        // The bad file is tried alone, as reference, as probe and with --json. All four must give
        // the same message, which holds as long as the commands share one loader.
        for (const std::string& args : {std::string("quality ") + c.file, std::string("match ") + c.file + " img.rec",
                                        std::string("match img.rec ") + c.file,
                                        std::string("quality --json ") + c.file}) {
            const Outcome r = Tool(args);
            EXPECT_EQ(r.status, 1) << args;
            EXPECT_EQ(r.out, "") << args;
            EXPECT_NE(r.err.find(message), std::string::npos) << args << "\n" << r.err;
        }
    }
    EXPECT_EQ(Tool("template bad.rec -o t.tpl").status, 1);
    // The input is refused before the output is created, so no empty or partial template is left
    // behind.
    EXPECT_FALSE(fs::exists(Path("t.tpl")));
}

TEST_F(ToolCli, JsonIsOneObjectOnStandardOutput) {
    MakeImageAndRecords();
    struct Case {
        std::string args;
        std::vector<std::string> members;
    };
    // The members are fragments searched for in the output, not a full list, so a new member does
    // not break a case. Fragments that run on into "[\n    {" also need at least one element in
    // the array. The cases share one folder and run in order.
    const Case cases[] = {
        {"version --json",
         {"\"sdk\": ", "\"tool\": ", "\"os\": \"Linux\"", "\"architecture\": ", "\"simd\": ", "\"simd_built\": [\"plain\""}},
        {"extract --json img.pgm", {"\"image\": \"img.pgm\"", "\"width\": 152", "\"working_width\": 212",
                                    "\"record\": null", "\"count\": ", "\"minutiae\": [\n    {\"x\": "}},
        {"extract --json img.pgm -o j.rec", {"\"record\": \"j.rec\""}},
        {"match --json img.rec img.tpl --level 3",
         {"\"reference\": \"img.rec\"", "\"probe\": \"img.tpl\"", "\"score\": ", "\"level\": 3",
          "\"threshold\": 170", "\"match\": true"}},
        {"quality --json img.tpl", {"\"file\": \"img.tpl\"", "\"bytes\": 512", "\"minutiae\": ", "\"quality\": "}},
        {"info --json --device virtual", {"\"length\": ", "\"hex\": \"51756f72", "\"text\": \"Quor"}},
        {"enroll --json --device virtual -o j.tpl",
         {"\"output\": \"j.tpl\"", "\"quality\": ", "\"attempts\": 3", "\"images\": [{\"width\": 152"}},
        {"template --json img.rec -o k.tpl",
         {"\"output\": \"k.tpl\"", "\"inputs\": [\"img.rec\"]", "\"consolidated\": false", "\"quality\": "}},
        {"match --json --pairs pairs.txt", {"\"pairs\": 2", "\"failed\": 0", "\"scores\": [\n    {\"reference\": "}},
    };
    // The list must exist before the loop reaches the last case, which reads it.
    Put("pairs.txt", "img.rec img.tpl\nimg.tpl img.rec\n");
    for (const Case& c : cases) {
        const Outcome r = Tool(c.args);
        EXPECT_EQ(r.status, 0) << c.args << "\n" << r.err;
        EXPECT_TRUE(JsonChecker(r.out).Valid()) << c.args << "\n" << r.out;
        // A bare array or number is valid JSON too; the first character settles that it is an
        // object.
        EXPECT_EQ(r.out.front(), '{') << c.args;
        for (const std::string& m : c.members) EXPECT_NE(r.out.find(m), std::string::npos) << c.args << "\n" << r.out;
    }
    // The enrollment's progress stays on standard error.
    EXPECT_NE(Tool("enroll --json --device virtual -o j.tpl").err.find("place your finger"), std::string::npos);
    // An error is a message on standard error and nothing on standard output.
    const Outcome missing = Tool("extract --json missing.png");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("missing.png: No such file or directory"), std::string::npos);
    // No match at the level asked for (another synthetic finger): the object
    // says so and the exit status is 1.
    ASSERT_EQ(Tool("enroll --device virtual --seed 2 -o other.tpl").status, 0);
    const Outcome other = Tool("match --json img.rec other.tpl --level 5");
    // Status 1 stands for both no match and an error, so a script tells them apart by the object
    // on standard output, which an error leaves empty.
    EXPECT_EQ(other.status, 1);
    EXPECT_TRUE(JsonChecker(other.out).Valid()) << other.out;
    EXPECT_NE(other.out.find("\"match\": false"), std::string::npos) << other.out;
}

TEST_F(ToolCli, ManyPairsInOneRunInTheOrderOfTheList) {
    MakeImageAndRecords();
    // "|| exit 1" ends the loop at the first failed capture or extract. Without it the shell would
    // report only the last round, and a missing c1.rec would surface much later.
    ASSERT_EQ(Sh("for i in 1 2 3; do \"$Q\" capture --device virtual -o c$i.pgm >/dev/null && "
                 "\"$Q\" extract c$i.pgm -o c$i.rec || exit 1; done")
                  .status,
              0);
    // The pairs mix records and templates in both roles, repeat files, and compare c1.rec with
    // itself, so files shared between jobs are exercised as well.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"img.rec", "c1.rec"}, {"c2.rec", "img.tpl"}, {"c1.rec", "c1.rec"}, {"img.tpl", "c3.rec"},
        {"c3.rec", "c2.rec"},  {"img.rec", "c2.rec"}, {"c1.rec", "img.rec"}};
    // The comment and the blank line must be skipped, and a tab followed by a space counts as one
    // separator. The expected text is built from single runs, so each line reads "img.rec c1.rec"
    // and then the score that match prints for that pair alone.
    std::string list = "# reference probe\n\n", want;
    for (const auto& [r, p] : pairs) {
        list += r + "\t " + p + "\n";
        want += r + " " + p + " " + Tool("match " + r + " " + p).out;
    }
    Put("pairs.txt", list);
    // One job, fewer jobs than the seven pairs, and more jobs than pairs: the output must be
    // identical, in list order, whichever job finishes first.
    for (const char* jobs : {"1", "3", "8"}) {
        const Outcome r = Tool(std::string("match --pairs pairs.txt --jobs ") + jobs);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, want) << jobs;
    }
    EXPECT_EQ(Sh("\"$Q\" match --pairs - < pairs.txt").out, want);

    // A file that cannot be used fails its pairs alone: the others are printed, exit 1.
    Put("broken.txt", "img.rec c1.rec\nimg.rec missing.rec\nc1.rec img.rec\n");
    const Outcome broken = Tool("match --pairs broken.txt");
    EXPECT_EQ(broken.status, 1);
    // The first pair is the same in both lists, so its line is cut from the earlier expected text
    // up to and including the newline. The line of the third pair follows directly, with nothing
    // on standard output for the failed one.
    EXPECT_EQ(broken.out, want.substr(0, want.find('\n') + 1) + "c1.rec img.rec " + Tool("match c1.rec img.rec").out);
    EXPECT_NE(broken.err.find("missing.rec: No such file or directory"), std::string::npos) << broken.err;
    EXPECT_NE(broken.err.find("1 of 3 pairs not scored"), std::string::npos) << broken.err;
    // A line that is not a pair stops the run before any score.
    Put("bad.txt", "img.rec c1.rec\nimg.rec\n");
    const Outcome bad = Tool("match --pairs bad.txt");
    EXPECT_EQ(bad.status, 1);
    // The first line of the list is a usable pair, yet its score must not appear: the whole list
    // is checked before anything is scored.
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("bad.txt:2: expected \"REFERENCE PROBE\", found 1 field"), std::string::npos) << bad.err;
    // --pairs takes neither operands nor --level, and both are refused as usage errors even though
    // the list itself is fine.
    EXPECT_EQ(Tool("match --pairs pairs.txt img.rec").status, 2);
    EXPECT_EQ(Tool("match --pairs pairs.txt --level 3").status, 2);
}

#else
// Leaves a visible skip in the results in place of no tests at all. GoogleTest does not allow TEST
// and TEST_F under one suite name, which works here because only one branch is compiled.
TEST(ToolCli, Skipped) { GTEST_SKIP() << "built without the quorvane tool"; }
#endif

}  // namespace
