// SPDX-License-Identifier: Apache-2.0
// The gallery exports of quorvane_ext.h as a C caller meets them: open,
// add, count, identify (by template, record and image), remove and close,
// with the scores of Quorvane_ScoreTemplates; one handle shared by threads;
// every failure a status and a message, nothing written (the listing:
// gallery_listing_test.cpp).
#include <gtest/gtest.h>

#include "quorvane/quorvane_ext.h"

#if !defined(_WIN32) && QUORVANE_HAVE_GALLERY
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gallery_exports_fixture.h"
#include "support/synthetic_records.h"

namespace {

namespace fs = std::filesystem;

// One handle goes through a whole life: 30 entries are added, identified against, and one is
// removed; then the file is closed and opened again to show that the changes were kept.
TEST(GalleryExports, OpenAddIdentifyRemoveClose) {
    GalleryFile file;
    QuorvaneGallery* g = nullptr;
    ASSERT_EQ(Quorvane_GalleryOpen(file.path.c_str(), QUORVANE_GALLERY_CREATE, &g), STATUS_OK) << LastError(nullptr);
    ASSERT_NE(g, nullptr);
    std::vector<std::vector<uint8_t>> templates;
    // The ids run from id100 to id129. With equal lengths their text order is their numeric order,
    // and the number leads back to the index in templates.
    for (int i = 0; i < 30; ++i) {
        templates.push_back(TemplateOf(static_cast<uint64_t>(i) + 60, 20 + i));
        const std::string id = "id" + std::to_string(100 + i);
        // Odd entries get a finger name and even ones a null pointer, so both cases can be checked
        // in the candidates.
        ASSERT_EQ(Quorvane_GalleryAdd(g, id.c_str(), templates.back().data(), QUORVANE_TEMPLATE_SIZE,
                                      i % 2 ? "left index" : nullptr, 0),
                  STATUS_OK)
            << LastError(g);
    }
    int32_t count = -1;
    ASSERT_EQ(Quorvane_GalleryCount(g, &count), STATUS_OK);
    EXPECT_EQ(count, 30);
    // An id is unique: a second add is refused even with the same template, and the identification
    // below still finds 30 entries.
    EXPECT_EQ(Quorvane_GalleryAdd(g, "id100", templates[0].data(), QUORVANE_TEMPLATE_SIZE, nullptr, 0), QUORVANE_STATUS_EXISTS);
    EXPECT_NE(LastError(g).find("'id100' exists"), std::string::npos) << LastError(g);

    // Every candidate's score is Quorvane_ScoreTemplates(entry, probe); best first, equal scores by id.
    const std::vector<uint8_t>& probe = templates[7];
    // There is room for 40 candidates and level 0 sets no threshold, so all 30 entries come back
    // whatever they score.
    QuorvaneCandidate best[40];
    int32_t found = -1;
    ASSERT_EQ(Quorvane_GalleryIdentify(g, probe.data(), QUORVANE_TEMPLATE_SIZE, 40, 0, best, &found), STATUS_OK);
    ASSERT_EQ(found, 30);
    for (int32_t q = 0; q < found; ++q) {
        // Skips the two letters and takes off the base: "id107" gives 107 - 100 = 7, the index of
        // its template.
        const int i = std::atoi(best[q].id + 2) - 100;
        int32_t score = -1;
        ASSERT_EQ(Quorvane_ScoreTemplates(templates[static_cast<size_t>(i)].data(), QUORVANE_TEMPLATE_SIZE, probe.data(),
                                          QUORVANE_TEMPLATE_SIZE, &score),
                  STATUS_OK);
        EXPECT_EQ(best[q].score, score);
        // has_finger tells a missing name from an empty one, since finger is an empty string when
        // no name was stored.
        EXPECT_EQ(best[q].has_finger, i % 2);
        EXPECT_STREQ(best[q].finger, i % 2 ? "left index" : "");
        // The id comparison is strict, so two neighbours with equal scores must also be different
        // entries.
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
    // The probe is cut from the template stored as id107, so at least that entry is expected to
    // reach the highest level. found now counts these results and no longer the 30 above.
    ASSERT_EQ(Quorvane_GalleryIdentify(g, probe.data(), QUORVANE_RECORD_SIZE, 5, 5, top, &found), STATUS_OK);
    for (int32_t q = 0; q < found; ++q) EXPECT_GE(top[q].score, 200);
    EXPECT_GE(found, 1);
    // A sensor image through the image path.
    std::vector<uint8_t> image(152 * 200, 255);
    EXPECT_EQ(Quorvane_GalleryIdentifyImage(g, image.data(), 152, 200, 5, 0, top, &found), QUORVANE_STATUS_NO_FEATURES);

    // id107 is the probe's own entry. Its second removal reports that nothing was there, and the
    // count drops by one only.
    ASSERT_EQ(Quorvane_GalleryRemove(g, "id107"), STATUS_OK);
    EXPECT_EQ(Quorvane_GalleryRemove(g, "id107"), QUORVANE_STATUS_NOT_FOUND);
    ASSERT_EQ(Quorvane_GalleryCount(g, &count), STATUS_OK);
    EXPECT_EQ(count, 29);
    // The handle is closed before g is reused below, as the next open overwrites the pointer.
    Quorvane_GalleryClose(g);

    // Reopened for reading: the same entries; writes refused.
    ASSERT_EQ(Quorvane_GalleryOpen(file.path.c_str(), QUORVANE_GALLERY_READ, &g), STATUS_OK);
    ASSERT_EQ(Quorvane_GalleryCount(g, &count), STATUS_OK);
    EXPECT_EQ(count, 29);
    EXPECT_EQ(Quorvane_GalleryAdd(g, "new", probe.data(), QUORVANE_TEMPLATE_SIZE, nullptr, 0), QUORVANE_STATUS_READ_ONLY);
    Quorvane_GalleryClose(g);
    // Closing a null handle is allowed and does nothing.
    Quorvane_GalleryClose(nullptr);
}

// Threads may share one handle: its calls run one after another, so every
// identification sees a whole gallery, with or without the entry another
// thread adds and removes meanwhile, and a third thread counts and lists.
TEST(GalleryExportsThreads, ThreadsShareOneHandle) {
    GalleryFile file;
    QuorvaneGallery* g = nullptr;
    ASSERT_EQ(Quorvane_GalleryOpen(file.path.c_str(), QUORVANE_GALLERY_CREATE, &g), STATUS_OK) << LastError(nullptr);
    std::vector<std::vector<uint8_t>> templates;
    for (int i = 0; i < 20; ++i) {
        // Seeds 300 to 319 with 30 to 39 minutiae give 20 different fingers, all stored before any
        // thread starts.
        templates.push_back(TemplateOf(static_cast<uint64_t>(i) + 300, 30 + i % 10));
        const std::string id = "id" + std::to_string(100 + i);
        ASSERT_EQ(Quorvane_GalleryAdd(g, id.c_str(), templates.back().data(), QUORVANE_TEMPLATE_SIZE, nullptr, 0),
                  STATUS_OK);
    }
    // Each identification may use two threads of its own, on top of the threads this test starts.
    ASSERT_EQ(Quorvane_GallerySetThreads(g, 2), STATUS_OK);
    const std::vector<uint8_t> extra = TemplateOf(999, 40);
    using Ranking = std::vector<std::pair<std::string, int32_t>>;
    // Returns the status instead of asserting, so that the worker threads can call it too. If the
    // call fails without setting found, the -1 leaves the ranking empty.
    auto Identify = [&](size_t i, Ranking& out) {
        QuorvaneCandidate best[4];
        int32_t found = -1;
        const int32_t status = Quorvane_GalleryIdentify(g, templates[i].data(), QUORVANE_TEMPLATE_SIZE, 4, 0, best, &found);
        out.clear();
        for (int32_t q = 0; q < found && q < 4; ++q) out.emplace_back(best[q].id, best[q].score);
        return status;
    };
    // The serial answers without and with the extra entry.
    std::vector<Ranking> without(templates.size()), with(templates.size());
    for (size_t i = 0; i < templates.size(); ++i) ASSERT_EQ(Identify(i, without[i]), STATUS_OK);
    ASSERT_EQ(Quorvane_GalleryAdd(g, "zz-extra", extra.data(), QUORVANE_TEMPLATE_SIZE, "thumb", 0), STATUS_OK);
    for (size_t i = 0; i < templates.size(); ++i) ASSERT_EQ(Identify(i, with[i]), STATUS_OK);
    // The gallery is back at 20 entries, which the writer thread needs for its first add to
    // succeed.
    ASSERT_EQ(Quorvane_GalleryRemove(g, "zz-extra"), STATUS_OK);

    // Six threads count their failures here, so the counter is atomic; the check follows once they
    // have all ended.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            Ranking got;
            for (int round = 0; round < 12; ++round) {
                // The threads start 5 templates apart and wrap at 20: thread 3 goes from 15 to 19
                // and on from 0 to 6. Their ranges overlap, so the same probe can be searched by
                // several threads.
                const size_t i = static_cast<size_t>((t * 5 + round) % 20);
                if (Identify(i, got) != STATUS_OK || (got != without[i] && got != with[i])) ++wrong;
            }
        });
    threads.emplace_back([&] {
        for (int round = 0; round < 12; ++round) {
            // This is the one thread that writes, so each add must find the id free and each
            // remove must find the entry. Any other status means that calls got in each other's
            // way.
            if (Quorvane_GalleryAdd(g, "zz-extra", extra.data(), QUORVANE_TEMPLATE_SIZE, "thumb", 0) != STATUS_OK) ++wrong;
            if (Quorvane_GalleryRemove(g, "zz-extra") != STATUS_OK) ++wrong;
        }
    });
    threads.emplace_back([&] {
        for (int round = 0; round < 24; ++round) {
            int32_t count = -1;
            char id[QUORVANE_GALLERY_TEXT_SIZE];
            // The extra entry is either there or not, so 20 and 21 are the two valid counts.
            if (Quorvane_GalleryCount(g, &count) != STATUS_OK || count < 20 || count > 21) ++wrong;
            // "zz-extra" comes after "id100" both by text and by time of adding, so entry 0 stays
            // the same while the writer works. The outputs not wanted are passed as null.
            if (Quorvane_GalleryEntry(g, 0, id, sizeof id, nullptr, 0, nullptr, nullptr) != STATUS_OK ||
                std::strcmp(id, "id100") != 0)
                ++wrong;
        }
    });
    // The threads use g, the templates and the counter by reference, so they must end before the
    // count is read and the handle closed.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    int32_t count = -1;
    ASSERT_EQ(Quorvane_GalleryCount(g, &count), STATUS_OK);
    // Each add was paired with a removal, so the gallery ends as it began.
    EXPECT_EQ(count, 20);
    Quorvane_GalleryClose(g);
}

// The failures come in the order in which a caller can meet them: opening, adding, identifying,
// then the smaller calls. Messages are read right after the failing call, because the handle keeps
// the last one.
TEST(GalleryExports, BadArgumentsAndFilesAreStatusesWithMessages) {
    GalleryFile file;
    // An invalid pointer that is not null, so that the check below proves the failed open cleared
    // it. It is not dereferenced.
    QuorvaneGallery* g = reinterpret_cast<QuorvaneGallery*>(1);
    EXPECT_EQ(Quorvane_GalleryOpen(file.path.c_str(), QUORVANE_GALLERY_READ, &g), QUORVANE_STATUS_NOT_FOUND);
    EXPECT_EQ(g, nullptr);
    // A failed open leaves no handle to ask, so its message is fetched with a null one.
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
    // The text file has to go first, or the open with create would meet it instead of starting a
    // new gallery.
    file.Remove();

    ASSERT_EQ(Quorvane_GalleryOpen(file.path.c_str(), QUORVANE_GALLERY_CREATE, &g), STATUS_OK);
    const std::vector<uint8_t> t = TemplateOf(5, 30);
    std::vector<uint8_t> bad = t;
    // A single changed header byte is enough for the template to be refused, both when added and
    // as a probe.
    bad[0] = 'x';
    const std::string longId(256, 'a');
    EXPECT_EQ(Quorvane_GalleryAdd(g, "", t.data(), QUORVANE_TEMPLATE_SIZE, nullptr, 0), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GalleryAdd(g, longId.c_str(), t.data(), QUORVANE_TEMPLATE_SIZE, nullptr, 0), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GalleryAdd(g, "a", bad.data(), QUORVANE_TEMPLATE_SIZE, nullptr, 0), STATUS_INVALID_PARAM);
    EXPECT_NE(LastError(g).find("first bytes"), std::string::npos) << LastError(g);
    // 300 bytes is neither the size of a record nor that of a template.
    EXPECT_EQ(Quorvane_GalleryAdd(g, "a", t.data(), 300, nullptr, 0), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GalleryAdd(g, "a", nullptr, QUORVANE_TEMPLATE_SIZE, nullptr, 0), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GalleryAdd(g, nullptr, t.data(), QUORVANE_TEMPLATE_SIZE, nullptr, 0), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GalleryAdd(nullptr, "a", t.data(), QUORVANE_TEMPLATE_SIZE, nullptr, 0), STATUS_INVALID_PARAM);
    QuorvaneCandidate best[2];
    // The 9 must survive the four refused calls: a header that fails, level 6, a negative capacity
    // and a null candidate array.
    int32_t found = 9;
    EXPECT_EQ(Quorvane_GalleryIdentify(g, bad.data(), QUORVANE_TEMPLATE_SIZE, 2, 0, best, &found), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GalleryIdentify(g, t.data(), QUORVANE_TEMPLATE_SIZE, 2, 6, best, &found), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GalleryIdentify(g, t.data(), QUORVANE_TEMPLATE_SIZE, -1, 0, best, &found), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GalleryIdentify(g, t.data(), QUORVANE_TEMPLATE_SIZE, 2, 0, nullptr, &found), STATUS_INVALID_PARAM);
    EXPECT_EQ(found, 9);
    // A valid search in an empty gallery is a success with no candidates. It also shows that none
    // of the refused adds stored an entry.
    EXPECT_EQ(Quorvane_GalleryIdentify(g, t.data(), QUORVANE_TEMPLATE_SIZE, 2, 0, best, &found), STATUS_OK);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(Quorvane_GalleryCount(g, nullptr), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GallerySetThreads(g, -1), STATUS_INVALID_PARAM);
    EXPECT_NE(LastError(g).find("thread count"), std::string::npos) << LastError(g);
    EXPECT_EQ(Quorvane_GallerySetThreads(nullptr, 2), STATUS_INVALID_PARAM);
    // Too small for the message: the call still succeeds and cuts the text to 7 characters and the
    // terminating null.
    char small[8];
    EXPECT_EQ(Quorvane_GalleryLastError(g, small, sizeof small), STATUS_OK);
    EXPECT_EQ(std::strlen(small), 7u);
    // With size 0 there is no room even for the terminating null, so this is an error and not a
    // shortened text.
    EXPECT_EQ(Quorvane_GalleryLastError(g, small, 0), STATUS_INVALID_PARAM);
    EXPECT_STRNE(Quorvane_StatusText(QUORVANE_STATUS_DISK_FULL), "unknown status");
    Quorvane_GalleryClose(g);
}

}  // namespace
#endif
