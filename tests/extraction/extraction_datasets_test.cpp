// SPDX-License-Identifier: Apache-2.0
// Extraction on real fingerprints: 212 x 279 windows from the middle of every
// image of the public sets, run through the image path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "extraction/image_path.h"
#include "minutiae/candidates.h"

#if QUORVANE_HAVE_IMAGEIO
#include "image_io.h"
#include "support/middle_window.h"
#endif

namespace quorvane {
namespace {

namespace fs = std::filesystem;

#if QUORVANE_HAVE_IMAGEIO

using testutil::MiddleWindow;

// Runs the middle window of every PNG in each set folder through the image path, reusing one work
// area. For each set it gathers the minutiae counts and a digest of the records, prints them on
// one line, and then requires a minimum median count and a minimum share of records. Without image
// folders the test skips instead of failing.
TEST(ExtractionOnDatasets, MiddleWindowsGivePlausibleMinutiaCounts) {
    const fs::path root = QUORVANE_DATASETS;
    if (!fs::is_directory(root)) GTEST_SKIP() << "no image sets at " << root;
    std::vector<fs::path> sets;
    for (const auto& e : fs::directory_iterator(root))
        if (e.is_directory()) sets.push_back(e.path());
    std::sort(sets.begin(), sets.end());
    if (sets.empty()) GTEST_SKIP() << "no image sets at " << root;

    auto work = std::make_unique<WorkArea>();
    for (const fs::path& set : sets) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(set))
            if (e.path().extension() == ".png") files.push_back(e.path());
        // Directory order is unspecified, and the digest depends on the order of the records, so
        // the files must be sorted for digests to be comparable.
        std::sort(files.begin(), files.end());
        std::vector<int> counts;
        int records = 0;
        uint64_t digest = 14695981039346656037ull;  // FNV-1a of every record, to compare builds
        for (const fs::path& file : files) {
            imageio::GreyImage image;
            std::string error;
            ASSERT_TRUE(imageio::ReadGrey(file.string(), image, error)) << file << ": " << error;
            const std::vector<uint8_t> window = MiddleWindow(image, 212, 279);
            uint8_t record[kRecordSize];
            if (Succeeded(PrepareAndExtract(*work, window.data(), 212, 279, record))) {
                ++records;
                for (uint8_t b : record) digest = (digest ^ b) * 1099511628211ull;
            }
            // Read from the work area after the call, so images that made no record count towards
            // the median too.
            counts.push_back(MinutiaeListsOf(ExtractionPlanesOf(*work, 212, 279)).minutiae.count);
        }
        // A folder without PNG files has no median, and front() on an empty vector is undefined.
        if (counts.empty()) continue;
        std::sort(counts.begin(), counts.end());
        const size_t n = counts.size();
        std::printf("%-14s %3zu images: minutiae min %2d median %2d max %2d; records %d (digest %016llx)\n",
                    set.filename().string().c_str(), n, counts.front(), counts[n / 2], counts.back(), records,
                    static_cast<unsigned long long>(digest));
        // A usable impression has a couple of dozen minutiae; most must make a record.
        EXPECT_GE(counts[n / 2], 10) << set;
        // At least 70 percent, in whole numbers: 80 images need 56 records, as 560 >= 560.
        EXPECT_GE(records * 10, static_cast<int>(n) * 7) << set;
    }
}

#else
TEST(ExtractionOnDatasets, MiddleWindowsGivePlausibleMinutiaCounts) { GTEST_SKIP() << "built without image files"; }
#endif

}  // namespace
}  // namespace quorvane
