// SPDX-License-Identifier: Apache-2.0
// The virtual module's image sources: the built-in pattern, a source
// function, and PGM files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/device_fixture.h"
#include "quorvane/quorvane_ext.h"

namespace quorvane::test {
namespace {

// Captures images through the public calls while the virtual module stands in for the device. The
// first capture takes its pixels from a source function at the size set in the module; after
// UseImageFiles succeeds, the next one takes both pixels and size from the PGM file.
TEST_F(DeviceTest, CapturesComeFromTheSourceOrFromFiles) {
    OpenUsb();
    static uint8_t image[65536];
    int32_t w = 0, h = 0;
    module.imageWidth = 20;
    module.imageHeight = 10;
    module.source = [](uint8_t* pixels, int32_t width, int32_t height) {
        for (int32_t i = 0; i < width * height; ++i) pixels[i] = static_cast<uint8_t>(i);
    };
    ASSERT_EQ(Quorvane_CaptureImageEx(image, sizeof image, &w, &h), STATUS_OK);
    // 20 x 10 gives 200 pixels, so index 199 is the last and its value still fits a byte.
    EXPECT_EQ(image[199], 199);

    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string good = (dir / "quorvane_vm_good.pgm").string();
    const std::string bad = (dir / "quorvane_vm_bad.pgm").string();
    std::FILE* f = std::fopen(good.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("P5\n3 2\n255\n", f);
    std::fwrite("\x01\x02\x03\x04\x05\x06", 1, 6, f);
    std::fclose(f);
    f = std::fopen(bad.c_str(), "wb");
    ASSERT_TRUE(f);
    // Same size and pixel values as the good file, but in the plain-text P2 form, so only the
    // format can cause the refusal.
    std::fputs("P2\n3 2\n255\n1 2 3 4 5 6\n", f);
    std::fclose(f);

    std::string error;
    // One unusable file fails the whole call.
    EXPECT_FALSE(module.UseImageFiles({good, bad}, error));
    EXPECT_NE(error.find("quorvane_vm_bad.pgm"), std::string::npos);
    ASSERT_TRUE(module.UseImageFiles({good}, error)) << error;
    ASSERT_EQ(Quorvane_CaptureImage(image, &w, &h), STATUS_OK);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(image[0], 1);
    EXPECT_EQ(image[5], 6) << "the last byte of an even image arrives";
    EXPECT_EQ(module.captures, 2);
    std::filesystem::remove(good);
    std::filesystem::remove(bad);
}

}  // namespace
}  // namespace quorvane::test
