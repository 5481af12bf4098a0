// What the quorvane tool loads at start: libtiff (and its codecs) only for a
// TIFF file, and a TIFF file still reads as the same image in another format;
// no C++ runtime (nor libpng) where it is linked in.
#include <gtest/gtest.h>

#if defined(QUORVANE_TOOL) && defined(QUORVANE_HAVE_IMAGEIO)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image_io.h"
#include "support/tiff_file.h"
#endif

namespace {

#if defined(QUORVANE_TOOL) && defined(QUORVANE_HAVE_IMAGEIO)

namespace fs = std::filesystem;

// Runs the tool with the dynamic loader's report of the files it opens;
// standard output and error together.
std::string LoadedBy(const std::string& args, int& status) {
    const std::string command = std::string("LD_DEBUG=files ") + QUORVANE_TOOL + " " + args + " 2>&1";
    std::string out;
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    const int s = pclose(p);
    status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

TEST(ToolStartup, LibtiffOnlyForATiffFile) {
#if !defined(QUORVANE_TIFF_LOADED_ON_DEMAND)
    GTEST_SKIP() << "built with libtiff linked (QUORVANE_TIFF_ON_DEMAND=OFF)";
#else
    const fs::path dir = fs::temp_directory_path() / ("quorvane_tool_startup_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // A grey ramp in three files: PGM, PNG and an uncompressed TIFF.
    imageio::GreyImage image;
    image.width = 212;
    image.height = 279;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) image.pixels.push_back(static_cast<uint8_t>((x * 7 + y * 3) & 255));
    std::string error;
    ASSERT_TRUE(imageio::WritePgm((dir / "a.pgm").string(), image, error)) << error;
    ASSERT_TRUE(imageio::WritePng((dir / "a.png").string(), image, error)) << error;
    const std::vector<uint8_t> tiff = tifftest::Tiff(212, 279, 1, image.pixels);
    std::ofstream((dir / "a.tif").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(tiff.data()), static_cast<std::streamsize>(tiff.size()));

    const std::string pgm = (dir / "a.pgm").string(), png = (dir / "a.png").string(), tif = (dir / "a.tif").string();
    for (const std::string& args : {std::string("version"), std::string("--help"), "draw " + pgm + " -o " +
                                    (dir / "d.png").string(), "draw " + png + " -o " + (dir / "e.png").string()}) {
        int status = -1;
        const std::string out = LoadedBy(args, status);
        EXPECT_EQ(status, 0) << args << "\n" << out;
        EXPECT_NE(out.find("file=libc.so"), std::string::npos) << "no loader report for " << args << ":\n" << out;
        EXPECT_EQ(out.find("libtiff"), std::string::npos) << args << " loads libtiff:\n" << out;
#if defined(QUORVANE_TOOL_LOADS_NO_CXX_RUNTIME)
        EXPECT_EQ(out.find("file=libstdc++"), std::string::npos) << args << "\n" << out;
        EXPECT_EQ(out.find("file=libgcc_s"), std::string::npos) << args << "\n" << out;
#endif
#if defined(QUORVANE_PNG_LINKED_STATICALLY)
        EXPECT_EQ(out.find("file=libpng"), std::string::npos) << args << "\n" << out;
        EXPECT_EQ(out.find("file=libz"), std::string::npos) << args << "\n" << out;
#endif
    }
    int status = -1;
    const std::string out = LoadedBy("draw " + tif + " -o " + (dir / "t.png").string(), status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("libtiff"), std::string::npos) << "the TIFF was read without libtiff?\n" << out;
    // The same picture from the TIFF as from the PGM.
    std::ifstream a((dir / "d.png").string(), std::ios::binary), b((dir / "t.png").string(), std::ios::binary);
    const std::string fromPgm((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    const std::string fromTiff((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(fromPgm.empty());
    EXPECT_EQ(fromPgm, fromTiff);
    fs::remove_all(dir);
#endif
}

#else
TEST(ToolStartup, Skipped) { GTEST_SKIP() << "built without the quorvane tool"; }
#endif

}  // namespace
