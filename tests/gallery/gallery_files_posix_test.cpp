// SPDX-License-Identifier: Apache-2.0
// A gallery on a full and on a read-only file system (a small tmpfs, where
// this process may mount one; the tests skip otherwise): a full disk fails
// the change that does not fit with a clear failure and keeps every entry
// committed before; a read-only one is read but never written.
#include <gtest/gtest.h>

#if QUORVANE_HAVE_GALLERY
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gallery_fixture.h"
#include "gallery_store/gallery.h"
#include "support/scratch_folder.h"

namespace quorvane {
namespace {

// A tmpfs of size bytes on a folder of the test's own, unmounted at the end.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& size) {
        const std::string options = "size=" + size;
        mounted_ = mount("tmpfs", folder_.path.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_) why_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) umount2(folder_.path.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    std::string File(const std::string& name) const { return folder_.File(name); }
    bool ReadOnly() { return mount(nullptr, folder_.path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    scratch::Folder folder_{"quorvane_gallery_disk"};  // removed after the unmount
    bool mounted_ = false;
    std::string why_;
};

// "prefix" and i in four digits, so that the ids sort as the numbers do.
std::string Id(const char* prefix, uint64_t i) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%04llu", static_cast<unsigned long long>(i));
    std::string id = prefix;
    id += digits;
    return id;
}

std::vector<uint8_t> Template(uint64_t seed) { return gallerytest::TemplateOf(gallerytest::RecordOf(seed, 40)); }

TEST(GalleryFiles, AFullDiskFailsTheChangeThatDoesNotFitAndKeepsWhatWasCommitted) {
    SmallDisk disk("160k");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Why();
    const std::string file = disk.File("g.db");
    GalleryFailure f;
    auto g = Gallery::Open(file, Gallery::Access::kCreate, f);
    ASSERT_TRUE(g) << f.message;
    size_t added = 0;
    bool full = false;
    for (uint64_t i = 0; i < 2000 && !full; ++i) {
        const std::vector<uint8_t> t = Template(i);
        if (g->Add(Id("entry-", i), t.data(), t.size(), std::string("right index"), false, f)) {
            ++added;
        } else {
            full = true;
            EXPECT_EQ(f.error, GalleryError::kFull) << f.message;
            EXPECT_NE(f.message.find("disk is full"), std::string::npos) << f.message;
        }
    }
    ASSERT_TRUE(full) << "the disk never filled";
    ASSERT_GT(added, 10u);
    // A batch that cannot fit writes nothing.
    std::vector<GalleryNewEntry> batch;
    for (uint64_t i = 0; i < 50; ++i) batch.push_back(GalleryNewEntry{Id("batch-", i), Template(5000 + i), std::nullopt});
    EXPECT_FALSE(g->AddAll(batch, false, f));
    size_t n = 0;
    ASSERT_TRUE(g->Count(n, f)) << f.message;
    EXPECT_EQ(n, added);
    g.reset();
    auto again = Gallery::Open(file, Gallery::Access::kRead, f);
    ASSERT_TRUE(again) << f.message;
    ASSERT_TRUE(again->Count(n, f));
    EXPECT_EQ(n, added);
    const std::vector<uint8_t> probe = Template(3);
    std::vector<GalleryCandidate> best;
    ASSERT_TRUE(again->Identify(probe.data(), probe.size(), 1, 0, best, f)) << f.message;
    ASSERT_EQ(best.size(), 1u);
    EXPECT_EQ(best[0].id, "entry-0003");  // the first of the equal best, by id
}

TEST(GalleryFiles, AReadOnlyFileSystemIsReadButNeverWritten) {
    SmallDisk disk("2m");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Why();
    const std::string file = disk.File("g.db");
    GalleryFailure f;
    {
        auto g = Gallery::Open(file, Gallery::Access::kCreate, f);
        ASSERT_TRUE(g) << f.message;
        for (uint64_t i = 0; i < 20; ++i) {
            const std::vector<uint8_t> t = Template(i);
            ASSERT_TRUE(g->Add(Id("e", i), t.data(), t.size(), std::nullopt, false, f)) << f.message;
        }
    }
    ASSERT_TRUE(disk.ReadOnly()) << std::strerror(errno);
    auto reader = Gallery::Open(file, Gallery::Access::kRead, f);
    ASSERT_TRUE(reader) << f.message;
    size_t n = 0;
    ASSERT_TRUE(reader->Count(n, f));
    EXPECT_EQ(n, 20u);
    const std::vector<uint8_t> probe = Template(7);
    std::vector<GalleryCandidate> best;
    ASSERT_TRUE(reader->Identify(probe.data(), probe.size(), 20, 0, best, f)) << f.message;
    ASSERT_EQ(best.size(), 20u);
    bool found = false;
    for (const GalleryCandidate& c : best) found = found || (c.id == "e0007" && c.score == best[0].score);
    EXPECT_TRUE(found);
    // Opened for writing, it refuses every change with a clear failure.
    auto writer = Gallery::Open(file, Gallery::Access::kWrite, f);
    if (writer) {
        EXPECT_FALSE(writer->Add("new", probe.data(), probe.size(), std::nullopt, false, f));
        EXPECT_EQ(f.error, GalleryError::kReadOnly) << f.message;
        EXPECT_FALSE(writer->Remove("e0001", f));
        EXPECT_EQ(f.error, GalleryError::kReadOnly) << f.message;
    } else {
        EXPECT_EQ(f.error, GalleryError::kReadOnly) << f.message;
    }
    EXPECT_NE(f.message.find("read-only"), std::string::npos) << f.message;
    // Nothing was created beside the file either.
    auto check = Gallery::Open(file, Gallery::Access::kRead, f);
    ASSERT_TRUE(check) << f.message;
    ASSERT_TRUE(check->Count(n, f));
    EXPECT_EQ(n, 20u);
}

}  // namespace
}  // namespace quorvane
#endif  // QUORVANE_HAVE_GALLERY
