// SPDX-License-Identifier: Apache-2.0
// The message for an image size the path refuses names sizes computed from
// the predicate that decides: each example is taken, each limit is taken and
// one row more is refused, and the message names nothing else.
#include <gtest/gtest.h>

#if defined(QUORVANE_HAVE_CLI)

#include <cctype>
#include <string>
#include <vector>

#include "cli/image_sizes.h"
#include "extraction/image_path.h"

namespace {

// Every "W x H" in text.
std::vector<std::pair<int32_t, int32_t>> SizesIn(const std::string& text) {
    std::vector<std::pair<int32_t, int32_t>> sizes;
    auto digit = [&](size_t i) { return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); };
    for (size_t i = 0; i < text.size(); ++i) {
        if (!digit(i) || (i > 0 && digit(i - 1))) continue;
        size_t j = i;
        while (digit(j)) ++j;
        if (text.compare(j, 3, " x ") != 0 || !digit(j + 3)) continue;
        size_t k = j + 3;
        while (digit(k)) ++k;
        sizes.emplace_back(std::stoi(text.substr(i, j - i)), std::stoi(text.substr(j + 3, k - j - 3)));
    }
    return sizes;
}

TEST(ImageSizes, EveryNamedSizeIsTakenAndEveryLimitIsOne) {
    const std::pair<int32_t, int32_t> refused[] = {{296, 560}, {640, 480}, {300, 588}, {388, 451}, {5000, 10}, {3, 3}};
    for (const auto& [w, h] : refused) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        ASSERT_FALSE(quorvane::ImagePathAcceptsSize(w, h));
        const std::vector<cli::NamedSize> sizes = cli::NamedSizes(w, h);
        const std::string message = cli::UnsupportedSizeMessage(w, h);
        ASSERT_EQ(message.rfind("unsupported image size " + std::to_string(w) + " x " + std::to_string(h) + ": ", 0),
                  0u)
            << message;
        for (const cli::NamedSize& s : sizes) {
            const std::string text = std::to_string(s.width) + " x " + std::to_string(s.height);
            EXPECT_NE(message.find(text), std::string::npos) << text << " not in: " << message;
            EXPECT_TRUE(quorvane::ImagePathAcceptsSize(s.width, s.height)) << text;
            if (s.limit) {
                EXPECT_FALSE(quorvane::ImagePathAcceptsSize(s.width, s.height + 1)) << text;
                EXPECT_EQ(cli::LargestAcceptedHeight(s.width), s.height) << text;
            }
        }
        // Every size in the message is the image's own or one of the named.
        int own = 0;
        for (const auto& [mw, mh] : SizesIn(message)) {
            if (mw == w && mh == h) {
                ++own;
                continue;
            }
            bool named = false;
            for (const cli::NamedSize& s : sizes) named |= s.width == mw && s.height == mh;
            EXPECT_TRUE(named) << mw << " x " << mh << " in: " << message;
        }
        EXPECT_EQ(own, 1) << message;
    }
}

TEST(ImageSizes, TheSensorTheWorkingSizeAndTheDatasetWidths) {
    const std::vector<cli::NamedSize> sizes = cli::NamedSizes(296, 560);
    ASSERT_GE(sizes.size(), 3u);
    EXPECT_EQ(sizes[0].width, 152);
    EXPECT_EQ(sizes[0].height, 200);
    EXPECT_EQ(sizes[1].width, 212);
    EXPECT_EQ(sizes[1].height, 279);
    EXPECT_FALSE(sizes[0].limit || sizes[1].limit);
    // The image's own width first among the limits (fvc2002-db2b: 296 x 560 is refused).
    EXPECT_TRUE(sizes[2].limit);
    EXPECT_EQ(sizes[2].width, 296);
    EXPECT_LT(sizes[2].height, 560);
    for (const int32_t width : cli::kDatasetWidths) {
        const int32_t h = cli::LargestAcceptedHeight(width);
        bool listed = false;
        for (const cli::NamedSize& s : sizes) listed |= s.limit && s.width == width && s.height == h;
        EXPECT_EQ(listed, h > 0) << width;
    }
    // Every public set's size that the path takes lies within its width's limit.
    const std::pair<int32_t, int32_t> sets[] = {{300, 300}, {256, 364}, {240, 320}, {388, 374},
                                                {288, 384}, {328, 364}, {300, 480}};
    for (const auto& [w, h] : sets) EXPECT_LE(h, cli::LargestAcceptedHeight(w)) << w << " x " << h;
}

}  // namespace

#else
TEST(ImageSizes, Skipped) { GTEST_SKIP() << "built without the tool's size messages"; }
#endif
