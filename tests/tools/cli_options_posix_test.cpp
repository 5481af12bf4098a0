// SPDX-License-Identifier: Apache-2.0
// The tool's option parser on a command made for the test: every spelling of
// an option, operands among options, "--" and "-", and the usage errors.
#include <gtest/gtest.h>

#if defined(QUORVANE_HAVE_CLI)

#include <cstdio>
#include <string>
#include <vector>

#include "cli/json.h"
#include "cli/options.h"

namespace {

// Runs the option parser on a small command table built here, so no real command of the tool is
// involved. Each parsing test hands argument strings to the local Parse, then checks the result,
// the parsed options and operands, and the text sent to stderr. Later tests give the same table to
// the help and completion writers, and the last one checks the JSON writers. Capturing swaps the
// global stdout or stderr pointer for a temporary file, which needs those names to be assignable
// and nothing else printing meanwhile.
int NoRun(const cli::Parsed&) { return 0; }

// A null value name marks an option that takes no value, and 0 stands for no short letter. Since
// json and jobs share their first letter, "--j" is ambiguous, while "--out" can mean just one
// option.
constexpr cli::Option kOptions[] = {
    {"output", 'o', "FILE", "where to write", cli::Complete::kFile},
    {"level", 0, "L", "a level", cli::Complete::kWords, "1 2 3"},
    {"json", 0, nullptr, "JSON"},
    {"jobs", 0, "N", "threads"},
};

// The expectations below repeat this name, usage line, summary and example literally, so a change
// here has to be carried over to them.
const cli::Command kTest = {"test", "a command for the tests", "[-o FILE] [--level L] INPUT...",
                            "What it does.", kOptions, "quorvane test a -o b", NoRun};

struct Outcome {
    cli::ParseResult result;
    cli::Parsed parsed{kTest};
    std::string err;
};

// Parses args with stderr captured (usage errors print there).
Outcome Parse(std::vector<std::string> args) {
    std::vector<char*> argv;
    // The pointers lead into args, which is taken by value so that the characters are writable and
    // live until Parse returns. Element 0 is already the first argument, not a program name.
    for (std::string& a : args) argv.push_back(a.data());
    Outcome o;
    std::FILE* saved = stderr;
    std::FILE* capture = std::tmpfile();
    // The swap spans just the parser call; until stderr is restored, any other message would land
    // in the capture.
    stderr = capture;
    o.result = cli::Parse(kTest, static_cast<int>(argv.size()), argv.data(), o.parsed);
    stderr = saved;
    // Writing left the position at the end, and stdio requires a reposition or flush before the
    // same stream is read.
    std::rewind(capture);
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, capture)) > 0) o.err.append(buffer, n);
    std::fclose(capture);
    return o;
}

TEST(CliOptions, EverySpellingOfAValue) {
    const std::vector<std::vector<std::string>> spellings = {
        {"--output=x", "in"}, {"--output", "x", "in"}, {"-o", "x", "in"}, {"-ox", "in"},
        {"in", "-o", "x"},    {"--out", "x", "in"},     {"--outp=x", "in"},
    };
    for (const std::vector<std::string>& args : spellings) {
        const Outcome o = Parse(args);
        ASSERT_EQ(o.result, cli::ParseResult::kRun) << args[0] << "\n" << o.err;
        EXPECT_EQ(o.parsed.Value("output"), "x") << args[0];
        EXPECT_EQ(o.parsed.operands(), std::vector<std::string>{"in"}) << args[0];
    }
}

TEST(CliOptions, OperandsKeepTheirOrderAmongOptions) {
    // "--json" takes no value, so "b" stays an operand, while "--level" consumes "2". The first
    // "--" itself is dropped from the operands.
    const Outcome o = Parse({"a", "--json", "b", "--level", "2", "c", "--", "--level", "-", "-o"});
    ASSERT_EQ(o.result, cli::ParseResult::kRun) << o.err;
    EXPECT_TRUE(o.parsed.Has("json"));
    EXPECT_EQ(o.parsed.Value("level"), "2");
    EXPECT_FALSE(o.parsed.Has("output"));
    // After "--" everything is an operand; "-" always is one.
    EXPECT_EQ(o.parsed.operands(), (std::vector<std::string>{"a", "b", "c", "--level", "-", "-o"}));

    // The same "-" is an operand in first place but the value of "-o" in last place.
    const Outcome dash = Parse({"-", "-o", "-"});
    ASSERT_EQ(dash.result, cli::ParseResult::kRun) << dash.err;
    EXPECT_EQ(dash.parsed.operands(), std::vector<std::string>{"-"});
    EXPECT_EQ(dash.parsed.Value("output"), "-");
}

TEST(CliOptions, TheLastOfARepeatedOptionCounts) {
    const Outcome o = Parse({"--level=1", "--level=3", "x"});
    ASSERT_EQ(o.result, cli::ParseResult::kRun);
    EXPECT_EQ(o.parsed.Value("level"), "3");
}

TEST(CliOptions, UsageErrorsNameTheOption) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // An unknown "--bogus=1" is named without its value, a missing value is reported under the
    // spelling that was typed, and an ambiguous prefix lists its candidates in table order.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--json=yes"}, "option '--json' takes no value"},
        {{"--help=yes"}, "option '--help' takes no value"},
        {{"--level"}, "option '--level' needs a value (L)"},
        {{"in", "-o"}, "option '-o' needs a value (FILE)"},
        {{"--j"}, "ambiguous option '--j' (--json, --jobs)"},
    };
    for (const Case& c : cases) {
        const Outcome o = Parse(c.args);
        EXPECT_EQ(o.result, cli::ParseResult::kUsage) << c.args[0];
        EXPECT_NE(o.err.find(std::string("quorvane test: ") + c.message), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("usage: quorvane test [-o FILE] [--level L] INPUT..."), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("Try 'quorvane test --help'"), std::string::npos) << o.err;
    }
}

TEST(CliOptions, HelpWinsWhereverItStands) {
    // "--help" and "-h" are not in kOptions, so the parser supplies them itself, and prefixes such
    // as "--he" work for them too.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"a", "--level=2", "--help"}, {"--he"}}) {
        // Help goes to stdout, which Parse does not capture; the text is thrown away here, as
        // HelpText has its own test.
        std::FILE* saved = stdout;
        std::FILE* capture = std::tmpfile();
        stdout = capture;
        const Outcome o = Parse(args);
        stdout = saved;
        std::fclose(capture);
        EXPECT_EQ(o.result, cli::ParseResult::kHelpShown) << args[0];
        EXPECT_EQ(o.err, "");
    }
}

TEST(CliOptions, IntegersWithinTheirRange) {
    struct Case {
        const char* value;
        bool ok;
        long long want;
    };
    // Both bounds are inclusive: 1 and 256 pass, 0 and 257 do not. An empty value, trailing
    // letters, a leading space and a number too big for long long are refused as well.
    const Case cases[] = {{"1", true, 1},    {"256", true, 256}, {"0", false, 0},  {"257", false, 0},
                          {"", false, 0},    {"3x", false, 0},   {"-1", false, 0}, {"99999999999999999999", false, 0},
                          {" 2", false, 0}};
    for (const Case& c : cases) {
        const Outcome o = Parse({std::string("--jobs=") + c.value});
        // Parsing succeeds even for the bad numbers, because the value stays text until Integer
        // reads it.
        ASSERT_EQ(o.result, cli::ParseResult::kRun);
        // 7 is not a wanted result of any case, so finding it afterwards shows that a refused
        // value left v alone.
        long long v = 7;
        std::FILE* saved = stderr;
        std::FILE* sink = std::tmpfile();
        stderr = sink;
        const bool ok = o.parsed.Integer("jobs", 1, 256, v);
        stderr = saved;
        std::fclose(sink);
        EXPECT_EQ(ok, c.ok) << c.value;
        EXPECT_EQ(v, c.ok ? c.want : 7) << c.value;
    }
}

TEST(CliOptions, HelpTextFitsAScreen) {
    const std::string help = cli::HelpText(kTest);
    // rfind with position 0 can match just at the start, so this is a prefix test. The summary
    // gains a capital and a full stop on its way into the help.
    EXPECT_EQ(help.rfind("Usage: quorvane test [-o FILE] [--level L] INPUT...\nA command for the tests.\n", 0), 0u)
        << help;
    EXPECT_NE(help.find("  -o, --output=FILE  where to write\n"), std::string::npos) << help;
    EXPECT_NE(help.find("  -h, --help         print this help and exit\n"), std::string::npos) << help;
    EXPECT_NE(help.find("\nExamples:\n  quorvane test a -o b\n"), std::string::npos) << help;
}

TEST(CliOptions, CompletionKnowsCommandsOptionsAndValues) {
    const cli::Command* commands[] = {&kTest};
    const std::string script = cli::BashCompletion(commands);
    EXPECT_NE(script.find("local commands=\"test\""), std::string::npos);
    // The completion kind picks the branch: kFile leads to file names, kWords to the option's word
    // list.
    EXPECT_NE(script.find("--output|-o) _quorvane_files; return ;;"), std::string::npos) << script;
    EXPECT_NE(script.find("--level) COMPREPLY=($(compgen -W \"1 2 3\" -- \"$cur\")); return ;;"), std::string::npos)
        << script;
    EXPECT_NE(script.find("--output -o --level --json --jobs --help -h"), std::string::npos) << script;
    EXPECT_NE(script.find("complete -F _quorvane quorvane"), std::string::npos);
}

TEST(CliJson, StringsStayJsonWhateverTheyHold) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\tline\n", "\"tab\\tline\\n\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x7f", "\"\\u007f\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},           // UTF-8 kept
        {"bad\xff", "\"bad\\ufffd\""},                // not UTF-8
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},           // an overlong '/'
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate
        {"\xe2\x82", "\"\\ufffd\\ufffd\""},           // cut short
    };
    for (const Case& c : cases) EXPECT_EQ(cli::JsonString(c.in), c.out) << c.in;
    cli::JsonObject o;
    // Raw inserts text that is already JSON, which is why the array appears without quotes and
    // stays on one line even in Lines.
    o.String("a", "x").Int("b", -3).Bool("c", true).Null("d").Raw("e", cli::JsonArray({"1", "2"}));
    EXPECT_EQ(o.Inline(), "{\"a\": \"x\", \"b\": -3, \"c\": true, \"d\": null, \"e\": [1, 2]}");
    EXPECT_EQ(o.Lines(), "{\n  \"a\": \"x\",\n  \"b\": -3,\n  \"c\": true,\n  \"d\": null,\n  \"e\": [1, 2]\n}\n");
}

}  // namespace

#else
// gtest is included ahead of the #if so that this branch compiles too.
TEST(CliOptions, Skipped) { GTEST_SKIP() << "built without the tool's option parser"; }
#endif
