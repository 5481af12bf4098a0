// SPDX-License-Identifier: Apache-2.0
// The whole image path on every image of the public sets, pinned by SHA-256:
// the records (and the skeleton with its two block maps) of the 212 x 279
// middle windows and of the full images whose size the path takes. Any change
// to preprocessing or extraction that alters a single output bit shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/feature_record.h"
#include "extraction/image_path.h"
#include "image/extraction_layout.h"
#include "support/sha256.h"

#if QUORVANE_HAVE_IMAGEIO
#include "image_io.h"
#include "support/middle_window.h"
#endif

namespace quorvane {
namespace {

namespace fs = std::filesystem;

#if QUORVANE_HAVE_IMAGEIO

using testutil::MiddleWindow;

// What one run of the path leaves: its result, the record, and the planes
// the minutiae steps read (skeleton, orientation map, period map).
struct PathDigests {
    std::vector<uint8_t> records, planes;
    int runs = 0;

    void Run(WorkArea& work, const std::vector<uint8_t>& pixels, int32_t w, int32_t h) {
        uint8_t record[kRecordSize] = {};
        const bool made = Succeeded(PrepareAndExtract(work, pixels.data(), w, h, record));
        ++runs;
        records.push_back(made ? 0 : 1);  // the digest keeps the outcome as one byte, 0 for a record
        if (made) records.insert(records.end(), record, record + kRecordSize);
        // The planes without the bytes that round each block plane up to a
        // multiple of 4: those are scratch.
        const BlockGrid g = MakeBlockGrid(w, h);
        const ExtractionLayout l = ExtractionLayout::For(g);
        const size_t area = static_cast<size_t>(w * h), blocks = static_cast<size_t>(g.bw * g.bh);
        planes.insert(planes.end(), work.bytes, work.bytes + area);
        planes.insert(planes.end(), work.bytes + l.orientation, work.bytes + l.orientation + blocks);
        planes.insert(planes.end(), work.bytes + l.period, work.bytes + l.period + blocks);
    }
};

TEST(ExtractionDigest, EveryImageGivesThePinnedRecordsAndPlanes) {
    const fs::path root = QUORVANE_DATASETS;
    if (!fs::is_directory(root)) GTEST_SKIP() << "no image sets at " << root;
    std::vector<fs::path> files;
    for (const auto& set : fs::directory_iterator(root)) {
        if (!set.is_directory()) continue;
        for (const auto& e : fs::directory_iterator(set.path()))
            if (e.path().extension() == ".png") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    if (files.size() != 960) GTEST_SKIP() << "expected the 960 images of the public sets under " << root;

    auto work = std::make_unique<WorkArea>();
    PathDigests windows, full;
    for (const fs::path& file : files) {
        imageio::GreyImage image;
        std::string error;
        ASSERT_TRUE(imageio::ReadGrey(file.string(), image, error)) << file << ": " << error;
        windows.Run(*work, MiddleWindow(image, 212, 279), 212, 279);
        if (ImagePathAcceptsSize(image.width, image.height)) full.Run(*work, image.pixels, image.width, image.height);
    }
    const std::string windowRecords = test::Sha256Hex(windows.records), windowPlanes = test::Sha256Hex(windows.planes);
    const std::string fullRecords = test::Sha256Hex(full.records), fullPlanes = test::Sha256Hex(full.planes);
    std::printf("windows: %d runs, records %s, planes %s\n", windows.runs, windowRecords.c_str(), windowPlanes.c_str());
    std::printf("full images: %d runs, records %s, planes %s\n", full.runs, fullRecords.c_str(), fullPlanes.c_str());
    EXPECT_EQ(windowRecords, "ba922e034e36148e450a6205ecb2716c4a00c975141f8adee3412051159e4251");
    EXPECT_EQ(windowPlanes, "068976211ff8a394d751e49a9af2ea177bd57e76313c8913fc05e7c1871a0c59");
    EXPECT_EQ(full.runs, 720);
    EXPECT_EQ(fullRecords, "81d1112e8b740bd8c9b47666f8ee427df00abadb92a7b9f72d06ed3f7586d93e");
    EXPECT_EQ(fullPlanes, "16f5c8fcbf1964f35873299b4dcd51149153f2ae3e72f7e9e21b0384aa51ad68");
}

#else
TEST(ExtractionDigest, EveryImageGivesThePinnedRecordsAndPlanes) { GTEST_SKIP() << "built without image files"; }
#endif

}  // namespace
}  // namespace quorvane
