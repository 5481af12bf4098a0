// SPDX-License-Identifier: Apache-2.0
// What the tests of quorvane::Gallery share: a folder of their own, records
// and templates of synthetic fingers, the score MatchRecords gives, and a
// gallery opened or failed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gallery_store/gallery.h"
#include "match/matcher.h"
#include "support/scratch_folder.h"
#include "support/synthetic_records.h"
#include "template/format/template_format.h"

namespace quorvane::gallerytest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The test's own folder; File(name) names a file in it.
struct TempDir : scratch::Folder {
    TempDir() : Folder("quorvane_gallery") {}
};

inline Bytes RecordOf(uint64_t seed, int32_t count) {
    const synthetic::Record r = synthetic::Encode(synthetic::Finger(seed, count));
    return Bytes(r.begin(), r.end());
}

inline Bytes TemplateOf(const Bytes& record) {
    static WorkArea area;
    Bytes t(512);
    EXPECT_TRUE(Succeeded(AssembleTemplate(TemplateEncoderWorkOf(area), record.data(), t.data())));
    return t;
}

inline int32_t Score(const Bytes& entry, const Bytes& probe) {
    static WorkArea area;
    int32_t s = -1;
    MatchRecords(area, entry.data(), probe.data(), &s);
    return s;
}

inline std::unique_ptr<Gallery> OpenOrFail(const std::string& path, Gallery::Access access) {
    GalleryFailure f;
    auto g = Gallery::Open(path, access, f);
    EXPECT_TRUE(g) << f.message;
    return g;
}

}  // namespace quorvane::gallerytest
