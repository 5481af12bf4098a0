// SPDX-License-Identifier: Apache-2.0
// What the tests of the gallery exports share: templates of synthetic
// fingers made by the export, a handle's last message, and a gallery file of
// the test's own that is removed with its journal.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "quorvane/quorvane_ext.h"
#include "support/scratch_folder.h"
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

// g.db in a folder of the test's own, which goes with the object; Remove()
// removes the file and its journal before.
struct GalleryFile {
    scratch::Folder folder{"quorvane_gallery_exports"};
    fs::path path = folder.path / "g.db";
    void Remove() const {
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path.string() + suffix);
    }
};

}  // namespace
