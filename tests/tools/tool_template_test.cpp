// SPDX-License-Identifier: Apache-2.0
// quorvane template with one and with three inputs, run as a user would:
// exit codes, messages, and no file written when no template can be made.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/consolidation_fixtures.h"
#include "template/consolidation.h"
#include "template/format/template_format.h"
#ifdef QUORVANE_TOOL
#include "support/scratch_folder.h"
#include "support/tool_run.h"
#endif

namespace quorvane {
namespace {

#ifdef QUORVANE_TOOL

namespace fs = std::filesystem;
using consolidation_fixtures::ImpressionRecord;
using consolidation_fixtures::Part;
using synthetic::Record;

// Runs the tool's template command on files written to a scratch folder and checks its exit
// status, its messages and the file it leaves. Run returns the status and replaces err_ with that
// run's error text, so a check on err_ must follow the run it belongs to. Where a template is made
// from three records, the expected bytes come from the library called in process.
class ToolTemplate : public scratch::FolderTest {
protected:
    ToolTemplate() : FolderTest("quorvane_tool_template") {}

    // Runs the tool with args; returns its exit status, stderr in err_.
    int Run(const std::string& args) {
        const tooltest::Outcome r = tooltest::Tool(args, tooltest::How().ErrFile(Path("stderr.txt")));
        err_ = r.err;
        return r.status;
    }

    // A file that cannot be opened gives an empty vector, not an error, so callers check the
    // status or size as well.
    static std::vector<uint8_t> Read(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

    std::string err_;
};

TEST_F(ToolTemplate, ConsolidatesThreeRecordsAsEnrollmentDoes) {
    const Record a = ImpressionRecord({3, 1, 15, 3, Part::kWhole, 4, 6, -5});
    const Record b = ImpressionRecord({3, 2, 15, 3, Part::kWhole, -6, -8, 3});
    const Record c = ImpressionRecord({3, 3, 15, 3, Part::kWhole, 2, 0, 9});
    const std::string pa = Write("a.rec", a.data(), a.size()), pb = Write("b.rec", b.data(), b.size()),
                      pc = Write("c.rec", c.data(), c.size());
    ASSERT_EQ(Run("template " + pa + " " + pb + " " + pc + " -o " + Path("t.bin")), 0) << err_;
    auto area = std::make_unique<WorkArea>();
    std::array<uint8_t, FingerTemplate::kSize> want{};
    // The records go in the same order as on the command line, and the output must agree byte for
    // byte.
    ASSERT_EQ(ConsolidateEnrollment(*area, want.data(), a.data(), b.data(), c.data()), FeatureResult::kOk);
    EXPECT_EQ(Read(Path("t.bin")), std::vector<uint8_t>(want.begin(), want.end()));

    // A template is taken for its record part.
    std::array<uint8_t, FingerTemplate::kSize> ta{};
    ASSERT_EQ(AssembleTemplate(TemplateEncoderWorkOf(*area), a.data(), ta.data()), FeatureResult::kOk);
    const std::string pt = Write("a.tpl", ta.data(), ta.size());
    // Only the first input changes, from record to full template, so equal output shows that the
    // rest of the template has no influence.
    ASSERT_EQ(Run("template " + pt + " " + pb + " " + pc + " -o " + Path("t2.bin")), 0) << err_;
    EXPECT_EQ(Read(Path("t2.bin")), Read(Path("t.bin")));
}

TEST_F(ToolTemplate, SaysWhyAndWritesNothingWhenConsolidationFails) {
    const Record a = ImpressionRecord({401, 1, 10, 3}), b = ImpressionRecord({1402, 1, 10, 3});
    Record c = ImpressionRecord({2403, 1, 10, 3});
    // Byte 3 holds the minutia count, as the message below shows; 3 is under the least allowed, 6.
    // Only c is spoilt, so the message must name c.rec and not its neighbours.
    c[3] = 3;
    const std::string pa = Write("a.rec", a.data(), a.size()), pb = Write("b.rec", b.data(), b.size()),
                      pc = Write("c.rec", c.data(), c.size());
    EXPECT_EQ(Run("template " + pa + " " + pb + " " + pc + " -o " + Path("t.bin")), 1);
    EXPECT_NE(err_.find("consolidation failed"), std::string::npos) << err_;
    EXPECT_NE(err_.find("c.rec is not a valid feature record: minutia count 3 is outside 6..60"), std::string::npos) << err_;
    EXPECT_FALSE(fs::exists(Path("t.bin")));
}

TEST_F(ToolTemplate, RefusesOtherInputs) {
    const Record a = ImpressionRecord({3, 1, 15, 3});
    const std::string pa = Write("a.rec", a.data(), a.size());
    EXPECT_EQ(Run("template " + pa + " " + pa + " -o " + Path("t.bin")), 2);  // two inputs
    EXPECT_EQ(Run("template " + pa + " " + pa + " " + pa), 2);               // no output
    // A complete image: 4 by 4 pixels and 16 bytes after the header, so a cut-off file is not the
    // reason for the refusal.
    const std::string image = "P5\n4 4\n255\n0123456789abcdef";
    const std::string pi = Write("i.pgm", reinterpret_cast<const uint8_t*>(image.data()), image.size());
    // Status 1 means that the inputs were read and refused; the wrong number of inputs or a
    // missing output above is a usage error, status 2.
    EXPECT_EQ(Run("template " + pa + " " + pi + " " + pa + " -o " + Path("t.bin")), 1);
    EXPECT_NE(err_.find("i.pgm"), std::string::npos) << err_;
    const uint8_t junk[100] = {};
    const std::string pj = Write("j.bin", junk, sizeof junk);
    EXPECT_EQ(Run("template " + pj + " " + pa + " " + pa + " -o " + Path("t.bin")), 1);
    EXPECT_NE(err_.find("100 bytes"), std::string::npos) << err_;
    EXPECT_FALSE(fs::exists(Path("t.bin")));

    Record bad = a;
    // The size stays right, so only the look at the header can catch this record. It is tried as
    // the third of three inputs and then alone, since one input takes the path without
    // consolidation.
    bad[0] = 0x34;  // not "30": the match and quality exports would refuse the template
    const std::string pb = Write("b.rec", bad.data(), bad.size());
    EXPECT_EQ(Run("template " + pa + " " + pa + " " + pb + " -o " + Path("t.bin")), 1);
    EXPECT_NE(err_.find("b.rec: not a feature record"), std::string::npos) << err_;
    EXPECT_EQ(Run("template " + pb + " -o " + Path("t.bin")), 1);
    EXPECT_FALSE(fs::exists(Path("t.bin")));

    // One record still completes into a template.
    EXPECT_EQ(Run("template " + pa + " -o " + Path("one.bin")), 0) << err_;
    // The file has the full template size although only a single record went in.
    EXPECT_EQ(Read(Path("one.bin")).size(), FingerTemplate::kSize);
}

TEST_F(ToolTemplate, ImagesRunThroughTheImagePathFirst) {
    const std::string set = std::string(QUORVANE_DATASETS) + "/fvc2002-db1b/";
    if (!fs::exists(set + "101_1.png")) GTEST_SKIP() << "datasets not found at " << QUORVANE_DATASETS;
    EXPECT_EQ(Run("template " + set + "101_1.png " + set + "101_2.png " + set + "101_3.png -o " + Path("t.bin")), 0)
        << err_;
    const std::vector<uint8_t> t = Read(Path("t.bin"));
    // Must stop the test on failure: a missing file reads as an empty vector, and t[2] below would
    // be out of range.
    ASSERT_EQ(t.size(), FingerTemplate::kSize);
    EXPECT_EQ(t[2], 0x31);
}

#else

// Keeps the suite visible as skipped in a build without the tool, instead of leaving it out
// silently.
TEST(ToolTemplate, NeedsTheTool) { GTEST_SKIP() << "the quorvane tool is not part of this build"; }

#endif

}  // namespace
}  // namespace quorvane
