// The gallery exports of quorvane_ext.h as a C caller meets them: open,
// add, count, identify (by template, record and image), remove and close,
// with the scores of Quorvane_ScoreTemplates; every failure a status and a
// message, nothing written.
#include <gtest/gtest.h>

#include "quorvane/quorvane_ext.h"

#if !defined(_WIN32) && QUORVANE_HAVE_GALLERY
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/synthetic_records.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> TemplateOf(uint64_t seed, int32_t count) {
    const synthetic::Record r = synthetic::Encode(synthetic::Finger(seed, count));
    std::vector<uint8_t> t(QUORVANE_TEMPLATE_SIZE);
    EXPECT_EQ(Quorvane_MakeTemplate(r.data(), QUORVANE_RECORD_SIZE, t.data(), QUORVANE_TEMPLATE_SIZE), STATUS_OK);
    return t;
}

std::string LastError(const QuorvaneGallery* g) {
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

TEST(GalleryExports, OpenAddIdentifyRemoveClose) {
    GalleryFile file;
    QuorvaneGallery* g = nullptr;
    ASSERT_EQ(Quorvane_GalleryOpen(file.path.c_str(), QUORVANE_GALLERY_CREATE, &g), STATUS_OK) << LastError(nullptr);
    ASSERT_NE(g, nullptr);
    std::vector<std::vector<uint8_t>> templates;
    for (int i = 0; i < 30; ++i) {
        templates.push_back(TemplateOf(static_cast<uint64_t>(i) + 60, 20 + i));
        const std::string id = "id" + std::to_string(100 + i);
        ASSERT_EQ(Quorvane_GalleryAdd(g, id.c_str(), templates.back().data(), QUORVANE_TEMPLATE_SIZE,
                                      i % 2 ? "left index" : nullptr, 0),
                  STATUS_OK)
            << LastError(g);
    }
    int32_t count = -1;
    ASSERT_EQ(Quorvane_GalleryCount(g, &count), STATUS_OK);
    EXPECT_EQ(count, 30);
    EXPECT_EQ(Quorvane_GalleryAdd(g, "id100", templates[0].data(), QUORVANE_TEMPLATE_SIZE, nullptr, 0), QUORVANE_STATUS_EXISTS);
    EXPECT_NE(LastError(g).find("'id100' exists"), std::string::npos) << LastError(g);

    // Every candidate's score is Quorvane_ScoreTemplates(entry, probe); best first, equal scores by id.
    const std::vector<uint8_t>& probe = templates[7];
    QuorvaneCandidate best[40];
    int32_t found = -1;
    ASSERT_EQ(Quorvane_GalleryIdentify(g, probe.data(), QUORVANE_TEMPLATE_SIZE, 40, 0, best, &found), STATUS_OK);
    ASSERT_EQ(found, 30);
    for (int32_t q = 0; q < found; ++q) {
        const int i = std::atoi(best[q].id + 2) - 100;
        int32_t score = -1;
        ASSERT_EQ(Quorvane_ScoreTemplates(templates[static_cast<size_t>(i)].data(), QUORVANE_TEMPLATE_SIZE, probe.data(),
                                          QUORVANE_TEMPLATE_SIZE, &score),
                  STATUS_OK);
        EXPECT_EQ(best[q].score, score);
        EXPECT_EQ(best[q].has_finger, i % 2);
        EXPECT_STREQ(best[q].finger, i % 2 ? "left index" : "");
        if (q > 0) {
            EXPECT_TRUE(best[q - 1].score > best[q].score ||
                        (best[q - 1].score == best[q].score && std::strcmp(best[q - 1].id, best[q].id) < 0));
        }
    }
    // On a fixed number of threads: the same candidates.
    for (const int32_t threads : {1, 3, 0}) {
        ASSERT_EQ(Quorvane_GallerySetThreads(g, threads), STATUS_OK);
        QuorvaneCandidate again[40];
        int32_t n = -1;
        ASSERT_EQ(Quorvane_GalleryIdentify(g, probe.data(), QUORVANE_TEMPLATE_SIZE, 40, 0, again, &n), STATUS_OK);
        ASSERT_EQ(n, found);
        for (int32_t q = 0; q < n; ++q) {
            EXPECT_STREQ(again[q].id, best[q].id) << threads << " threads";
            EXPECT_EQ(again[q].score, best[q].score) << threads << " threads";
        }
    }
    // At level 5 only those at or above 200; the record part as probe gives the same.
    QuorvaneCandidate top[5];
    ASSERT_EQ(Quorvane_GalleryIdentify(g, probe.data(), QUORVANE_RECORD_SIZE, 5, 5, top, &found), STATUS_OK);
    for (int32_t q = 0; q < found; ++q) EXPECT_GE(top[q].score, 200);
    EXPECT_GE(found, 1);
    // A sensor image through the image path.
    std::vector<uint8_t> image(152 * 200, 255);
    EXPECT_EQ(Quorvane_GalleryIdentifyImage(g, image.data(), 152, 200, 5, 0, top, &found), QUORVANE_STATUS_NO_FEATURES);

    ASSERT_EQ(Quorvane_GalleryRemove(g, "id107"), STATUS_OK);
    EXPECT_EQ(Quorvane_GalleryRemove(g, "id107"), QUORVANE_STATUS_NOT_FOUND);
    ASSERT_EQ(Quorvane_GalleryCount(g, &count), STATUS_OK);
    EXPECT_EQ(count, 29);
    Quorvane_GalleryClose(g);

    // Reopened for reading: the same entries; writes refused.
    ASSERT_EQ(Quorvane_GalleryOpen(file.path.c_str(), QUORVANE_GALLERY_READ, &g), STATUS_OK);
    ASSERT_EQ(Quorvane_GalleryCount(g, &count), STATUS_OK);
    EXPECT_EQ(count, 29);
    EXPECT_EQ(Quorvane_GalleryAdd(g, "new", probe.data(), QUORVANE_TEMPLATE_SIZE, nullptr, 0), QUORVANE_STATUS_READ_ONLY);
    Quorvane_GalleryClose(g);
    Quorvane_GalleryClose(nullptr);
}

TEST(GalleryExports, BadArgumentsAndFilesAreStatusesWithMessages) {
    GalleryFile file;
    QuorvaneGallery* g = reinterpret_cast<QuorvaneGallery*>(1);
    EXPECT_EQ(Quorvane_GalleryOpen(file.path.c_str(), QUORVANE_GALLERY_READ, &g), QUORVANE_STATUS_NOT_FOUND);
    EXPECT_EQ(g, nullptr);
    EXPECT_NE(LastError(nullptr).find("no such gallery"), std::string::npos);
    EXPECT_EQ(Quorvane_GalleryOpen(nullptr, QUORVANE_GALLERY_READ, &g), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GalleryOpen(file.path.c_str(), 7, &g), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GalleryOpen(file.path.c_str(), QUORVANE_GALLERY_CREATE, nullptr), STATUS_INVALID_PARAM);
    {
        std::FILE* f = std::fopen(file.path.c_str(), "w");
        std::fputs("text that is not a gallery, long enough to be looked at by the database", f);
        std::fclose(f);
    }
    EXPECT_EQ(Quorvane_GalleryOpen(file.path.c_str(), QUORVANE_GALLERY_WRITE, &g), QUORVANE_STATUS_NOT_GALLERY);
    EXPECT_NE(LastError(nullptr).find("not a gallery"), std::string::npos);
    file.Remove();

    ASSERT_EQ(Quorvane_GalleryOpen(file.path.c_str(), QUORVANE_GALLERY_CREATE, &g), STATUS_OK);
    const std::vector<uint8_t> t = TemplateOf(5, 30);
    std::vector<uint8_t> bad = t;
    bad[0] = 'x';
    const std::string longId(256, 'a');
    EXPECT_EQ(Quorvane_GalleryAdd(g, "", t.data(), QUORVANE_TEMPLATE_SIZE, nullptr, 0), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GalleryAdd(g, longId.c_str(), t.data(), QUORVANE_TEMPLATE_SIZE, nullptr, 0), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GalleryAdd(g, "a", bad.data(), QUORVANE_TEMPLATE_SIZE, nullptr, 0), STATUS_INVALID_PARAM);
    EXPECT_NE(LastError(g).find("first bytes"), std::string::npos) << LastError(g);
    EXPECT_EQ(Quorvane_GalleryAdd(g, "a", t.data(), 300, nullptr, 0), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GalleryAdd(g, "a", nullptr, QUORVANE_TEMPLATE_SIZE, nullptr, 0), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GalleryAdd(g, nullptr, t.data(), QUORVANE_TEMPLATE_SIZE, nullptr, 0), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GalleryAdd(nullptr, "a", t.data(), QUORVANE_TEMPLATE_SIZE, nullptr, 0), STATUS_INVALID_PARAM);
    QuorvaneCandidate best[2];
    int32_t found = 9;
    EXPECT_EQ(Quorvane_GalleryIdentify(g, bad.data(), QUORVANE_TEMPLATE_SIZE, 2, 0, best, &found), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GalleryIdentify(g, t.data(), QUORVANE_TEMPLATE_SIZE, 2, 6, best, &found), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GalleryIdentify(g, t.data(), QUORVANE_TEMPLATE_SIZE, -1, 0, best, &found), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GalleryIdentify(g, t.data(), QUORVANE_TEMPLATE_SIZE, 2, 0, nullptr, &found), STATUS_INVALID_PARAM);
    EXPECT_EQ(found, 9);
    EXPECT_EQ(Quorvane_GalleryIdentify(g, t.data(), QUORVANE_TEMPLATE_SIZE, 2, 0, best, &found), STATUS_OK);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(Quorvane_GalleryCount(g, nullptr), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GallerySetThreads(g, -1), STATUS_INVALID_PARAM);
    EXPECT_NE(LastError(g).find("thread count"), std::string::npos) << LastError(g);
    EXPECT_EQ(Quorvane_GallerySetThreads(nullptr, 2), STATUS_INVALID_PARAM);
    char small[8];
    EXPECT_EQ(Quorvane_GalleryLastError(g, small, sizeof small), STATUS_OK);
    EXPECT_EQ(std::strlen(small), 7u);
    EXPECT_EQ(Quorvane_GalleryLastError(g, small, 0), STATUS_INVALID_PARAM);
    EXPECT_STRNE(Quorvane_StatusText(QUORVANE_STATUS_DISK_FULL), "unknown status");
    Quorvane_GalleryClose(g);
}

}  // namespace
#endif
