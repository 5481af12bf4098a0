// SPDX-License-Identifier: Apache-2.0
// The tool's image readers: real files, and hostile headers refused cleanly.
#ifdef QUORVANE_HAVE_IMAGEIO
#include "image_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/tiff_file.h"

namespace {

using tifftest::Tiff;

// Copies character by character, so a zero byte survives only if the string itself was built with
// an explicit length, as the pixel part of the good image below is.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(ImageIo, PgmRoundTripAndMalformedHeaders) {
    imageio::GreyImage img;
    std::string error;
    const auto good = Bytes(std::string("P5\n# comment\n3 2\n255\n") + std::string("\x01\x02\x03\x04\x05\x06", 6));
    ASSERT_TRUE(imageio::DecodeGrey(good.data(), good.size(), img, error)) << error;
    EXPECT_EQ(img.width, 3);
    EXPECT_EQ(img.height, 2);
    // Index 5 is the last of 3 * 2 = 6 pixels, so a reader that starts one byte early or late
    // fails here.
    EXPECT_EQ(img.pixels[5], 6);

    // One defect each: 2 of 6 pixel bytes, a negative width, a size whose product is near 10^16, a
    // maximum above 255, no size at all, a colour magic, a foreign magic. The entries pass as C
    // strings, so none can contain a zero byte.
    const char* bad[] = {"P5\n3 2\n255\n\x01\x02", "P5\n-3 2\n255\n", "P5\n99999999 99999999\n255\n",
                         "P5\n3 2\n65535\n", "P5\n", "P6\n3 2\n255\n", "GIF89a"};
    for (const char* b : bad) {
        const auto bytes = Bytes(b);
        EXPECT_FALSE(imageio::DecodeGrey(bytes.data(), bytes.size(), img, error)) << b;
        EXPECT_FALSE(error.empty());
    }
}

TEST(ImageIo, DatasetPngAndTruncatedPng) {
    const std::string path = std::string(QUORVANE_DATASETS) + "/fvc2002-db1b/101_1.png";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "datasets not found at " << QUORVANE_DATASETS;
    imageio::GreyImage img;
    std::string error;
    ASSERT_TRUE(imageio::ReadGrey(path, img, error)) << error;
    EXPECT_EQ(img.width, 388);
    EXPECT_EQ(img.height, 374);

    std::vector<uint8_t> file;
    {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) file.insert(file.end(), buf, buf + n);
        std::fclose(f);
    }
    // 8 bytes are just the PNG signature; 40 end 7 bytes past the header chunk (8 + 25 = 33), so
    // the size is known but the pixels are missing.
    for (size_t cut : {size_t{8}, size_t{40}, file.size() / 2}) {
        EXPECT_FALSE(imageio::DecodeGrey(file.data(), cut, img, error)) << cut;
    }
}


TEST(ImageIo, TiffLayoutsThatNoImageHasAreRefusedBeforeDecoding) {
    // A few hundred bytes declaring 65,000 samples a pixel would have libtiff
    // ask for gigabytes for one strip.
    struct Case {
        uint16_t samples;
        bool decodes;
    } cases[] = {{1, true}, {3, true}, {4, true}, {5, false}, {65000, false}};
    for (const Case& c : cases) {
        // The data is 16 * 12 * 4 = 768 bytes whatever count is declared.
        const std::vector<uint8_t> file = Tiff(16, 12, c.samples, std::vector<uint8_t>(16 * 12 * 4, 0x80));
        imageio::GreyImage image;
        std::string error;
        EXPECT_EQ(imageio::DecodeGrey(file.data(), file.size(), image, error), c.decodes) << c.samples << ": " << error;
        if (c.decodes) {
            EXPECT_EQ(image.width, 16);
            EXPECT_EQ(image.height, 12);
        } else {
            // The reason is checked because a failure inside the decoder would also return false,
            // and by then the large allocation could already have been tried.
            EXPECT_NE(error.find("unsupported TIFF layout"), std::string::npos) << error;
        }
    }
}

}  // namespace
#endif
