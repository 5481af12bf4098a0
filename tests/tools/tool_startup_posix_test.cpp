// SPDX-License-Identifier: Apache-2.0
// What the quorvane tool loads at start: libpng only for a PNG file, libtiff
// (and its codecs) only for a TIFF file, and a TIFF file still reads as the
// same image as in the other formats; no C++ runtime where it is linked in.
#include <gtest/gtest.h>

#if defined(QUORVANE_TOOL) && defined(QUORVANE_HAVE_IMAGEIO)
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image_io.h"
#include "support/scratch_folder.h"
#include "support/tiff_file.h"
#include "support/tool_run.h"
#endif

namespace {

#if defined(QUORVANE_TOOL) && defined(QUORVANE_HAVE_IMAGEIO)

// Runs the tool with the dynamic loader's report of the files it opens;
// standard output and error together.
std::string LoadedBy(const std::string& args, int& status) {
    const tooltest::Outcome r = tooltest::Tool(args, tooltest::How().Prefix("LD_DEBUG=files "));
    status = r.status;
    return r.out;
}

class ToolStartup : public scratch::FolderTest {
protected:
    ToolStartup() : FolderTest("quorvane_tool_startup") {}
};

TEST_F(ToolStartup, ImageLibrariesOnlyForTheirFiles) {
#if !defined(QUORVANE_IMAGE_LIBRARIES_LOADED_ON_DEMAND)
    GTEST_SKIP() << "built with libpng and libtiff linked (QUORVANE_IMAGE_LIBRARIES_ON_DEMAND=OFF)";
#else
    // A grey ramp in three files: PGM, PNG and an uncompressed TIFF.
    imageio::GreyImage image;
    image.width = 212;
    image.height = 279;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) image.pixels.push_back(static_cast<uint8_t>((x * 7 + y * 3) & 255));
    std::string error;
    ASSERT_TRUE(imageio::WritePgm(Path("a.pgm"), image, error)) << error;
    ASSERT_TRUE(imageio::WritePng(Path("a.png"), image, error)) << error;
    const std::vector<uint8_t> tiff = tifftest::Tiff(212, 279, 1, image.pixels);
    std::ofstream(Path("a.tif"), std::ios::binary)
        .write(reinterpret_cast<const char*>(tiff.data()), static_cast<std::streamsize>(tiff.size()));

    const std::string pgm = Path("a.pgm"), png = Path("a.png"), tif = Path("a.tif");
    const std::string capture = Path("c.pgm"), record = Path("c.rec");
    struct Case {
        std::string args;
        bool png, tiff, sqlite;  // loaded
    };
    std::vector<Case> cases = {
        {"version", false, false, false},
        {"--help", false, false, false},
        {"capture --device virtual -o " + capture, false, false, false},
        {"extract " + capture + " -o " + record, false, false, false},
        {"match " + record + " " + record, false, false, false},
        {"draw " + pgm + " -o " + Path("d.png"), true, false, false},
        {"draw " + png + " -o " + Path("e.png"), true, false, false},
        {"draw " + tif + " -o " + Path("t.png"), true, true, false},
    };
#if defined(QUORVANE_TOOL_LOADS_SQLITE_ON_DEMAND)
    const std::string gallery = Path("g.db");
    cases.push_back({"gallery create " + gallery, false, false, true});
    cases.push_back({"gallery add " + gallery + " a " + record, false, false, true});
    cases.push_back({"identify " + gallery + " " + record, false, false, true});
#endif
    for (const Case& c : cases) {
        int status = -1;
        const std::string out = LoadedBy(c.args, status);
        EXPECT_EQ(status, 0) << c.args << "\n" << out;
        EXPECT_NE(out.find("file=libc.so"), std::string::npos) << "no loader report for " << c.args << ":\n" << out;
        EXPECT_EQ(out.find("file=libpng") != std::string::npos, c.png) << c.args << "\n" << out;
        EXPECT_EQ(out.find("file=libtiff") != std::string::npos, c.tiff) << c.args << "\n" << out;
#if defined(QUORVANE_TOOL_LOADS_SQLITE_ON_DEMAND)
        EXPECT_EQ(out.find("file=libsqlite3") != std::string::npos, c.sqlite) << c.args << "\n" << out;
#endif
#if defined(QUORVANE_TOOL_LOADS_NO_CXX_RUNTIME)
        // (libtiff's Lerc codec is C++ and brings the shared runtime along.)
        if (!c.tiff) {
            EXPECT_EQ(out.find("file=libstdc++"), std::string::npos) << c.args << "\n" << out;
            EXPECT_EQ(out.find("file=libgcc_s"), std::string::npos) << c.args << "\n" << out;
        }
#endif
    }
    // The same picture from the TIFF as from the PGM.
    std::ifstream a(Path("d.png"), std::ios::binary), b(Path("t.png"), std::ios::binary);
    const std::string fromPgm((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    const std::string fromTiff((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(fromPgm.empty());
    EXPECT_EQ(fromPgm, fromTiff);
#endif
}

#else
TEST(ToolStartup, Skipped) { GTEST_SKIP() << "built without the quorvane tool"; }
#endif

}  // namespace
