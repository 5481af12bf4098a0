// SPDX-License-Identifier: Apache-2.0
// What the tests of the gallery exports share: templates of synthetic
// fingers made by the export, a handle's last message, and a gallery file of
// the test's own that is removed with its journal.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "quorvane/quorvane_ext.h"
#include "support/synthetic_records.h"

namespace {

namespace fs = std::filesystem;

inline std::vector<uint8_t> TemplateOf(uint64_t seed, int32_t count) {
    const synthetic::Record r = synthetic::Encode(synthetic::Finger(seed, count));
    std::vector<uint8_t> t(QUORVANE_TEMPLATE_SIZE);
    EXPECT_EQ(Quorvane_MakeTemplate(r.data(), QUORVANE_RECORD_SIZE, t.data(), QUORVANE_TEMPLATE_SIZE), STATUS_OK);
    return t;
}

inline std::string LastError(const QuorvaneGallery* g) {
    char text[512];
    EXPECT_EQ(Quorvane_GalleryLastError(g, text, sizeof text), STATUS_OK);
    return text;
}

struct GalleryFile {
    fs::path path;
    GalleryFile() {
        path = fs::temp_directory_path() / ("quorvane_gallery_exports_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
        Remove();
    }
    ~GalleryFile() { Remove(); }
    void Remove() const {
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path.string() + suffix);
    }
};

}  // namespace
