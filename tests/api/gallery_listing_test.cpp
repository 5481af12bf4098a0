// SPDX-License-Identifier: Apache-2.0
// The gallery exports' listing as a C caller meets it: entries in id order
// with their labels and qualities, look-up by id, refusals that write
// nothing, and a listing that is the gallery at its count while another
// process writes.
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

// An entry as the listing functions give it.
struct Listed {
    // Equality is defaulted over the four fields, so a single EXPECT_EQ on records or vectors
    // compares id, label flag, label text and quality together.
    std::string id;
    int32_t hasFinger;
    std::string finger;
    int32_t quality;
    bool operator==(const Listed&) const = default;
};

// "e100", "e101", ... (GCC 12 warns falsely on "e" + std::to_string).
std::string EntryId(size_t i) {
    // The longest result is "e" with 20 digits and the zero, 22 bytes for a 64-bit size_t, so 24
    // are enough. Starting at 100 gives the indices used here three digits each, 0 to 39 becoming
    // "e100" to "e139", so byte order and numeric order agree.
    char id[24];
    std::snprintf(id, sizeof id, "e%zu", 100 + i);
    return id;
}

// Reads positions 0 to count - 1 with one call each, so the caller must take the count first. It
// uses EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns a
// value; a failed position is reported and the loop goes on.
std::vector<Listed> ListAll(QuorvaneGallery* g, int32_t count) {
    std::vector<Listed> all;
    for (int32_t i = 0; i < count; ++i) {
        char id[QUORVANE_GALLERY_TEXT_SIZE], finger[QUORVANE_GALLERY_TEXT_SIZE];
        // -1 is neither a label flag nor a quality that the tests expect, so an output left
        // unwritten shows up in the comparison.
        int32_t has = -1, quality = -1;
        EXPECT_EQ(Quorvane_GalleryEntry(g, i, id, sizeof id, finger, sizeof finger, &has, &quality), STATUS_OK)
            << i << ": " << LastError(g);
        all.push_back({id, has, finger, quality});
    }
    return all;
}

// Builds the expected listing beside the gallery, sorts it by id, then holds it against both ways
// of reading: by position and by id.
TEST(GalleryExports, EntriesInIdOrderWithLabelAndQualityAndLookUpById) {
    GalleryFile file;
    QuorvaneGallery* g = nullptr;
    // The handle is still null if opening fails, so the message is asked for with a null gallery.
    ASSERT_EQ(Quorvane_GalleryOpen(file.path.c_str(), QUORVANE_GALLERY_CREATE, &g), STATUS_OK) << LastError(nullptr);
    // Ids in byte order: digits, upper case, lower case, then UTF-8; one
    // label empty (a label all the same), one absent.
    struct Entry {
        const char* id;
        const char* finger;
        int32_t minutiae;
    };
    // The ids are added out of order, so a listing in order of insertion would fail. Sorted by
    // bytes they are "10", "Zed", "a", "b", "b\xC3\xA9", "\xE2\x82\xAC"; "b" comes before the
    // longer id that starts with it.
    const Entry added[] = {{"b\xC3\xA9", "left index", 30}, {"Zed", nullptr, 22},   {"a", "", 45},
                           {"10", "right thumb", 18},       {"b", "right index", 60}, {"\xE2\x82\xAC", nullptr, 35}};
    std::vector<Listed> expected;
    for (const Entry& e : added) {
        const std::vector<uint8_t> t = TemplateOf(static_cast<uint64_t>(e.minutiae), e.minutiae);
        ASSERT_EQ(Quorvane_GalleryAdd(g, e.id, t.data(), QUORVANE_TEMPLATE_SIZE, e.finger, 0), STATUS_OK) << LastError(g);
        // The expected quality comes from the library's own answer for the same template bytes, so
        // the test checks that the gallery reports the same value and does not depend on a fixed
        // number.
        int32_t quality = -1;
        ASSERT_EQ(Quorvane_GetQualityEx(t.data(), QUORVANE_TEMPLATE_SIZE, &quality), STATUS_OK);
        // "Zed" and "a" both carry an empty text here; only the flag, 0 for the absent label and 1
        // for the empty one, tells them apart.
        expected.push_back({e.id, e.finger ? 1 : 0, e.finger ? e.finger : "", quality});
    }
    // strcmp compares bytes as unsigned, so 0xE2 sorts after the ASCII letters even where char is
    // signed.
    std::sort(expected.begin(), expected.end(), [](const Listed& x, const Listed& y) { return std::strcmp(x.id.c_str(), y.id.c_str()) < 0; });
    int32_t count = -1;
    ASSERT_EQ(Quorvane_GalleryCount(g, &count), STATUS_OK);
    ASSERT_EQ(count, 6);
    EXPECT_EQ(ListAll(g, count), expected);
    // The two ends are checked against literals as well, so the order does not rest on the test's
    // own sort alone.
    EXPECT_EQ(expected.front().id, "10");
    EXPECT_EQ(expected.back().id, "\xE2\x82\xAC");

    // Look-ups: the same fields; absent ids are NOT_FOUND; nothing written then.
    for (const Listed& e : expected) {
        char finger[QUORVANE_GALLERY_TEXT_SIZE];
        int32_t has = -1, quality = -1;
        ASSERT_EQ(Quorvane_GalleryFind(g, e.id.c_str(), finger, sizeof finger, &has, &quality), STATUS_OK) << e.id;
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((Listed{e.id, has, finger, quality}), e);
        // With no outputs asked for, the look-up is a plain test of whether the id exists.
        EXPECT_EQ(Quorvane_GalleryFind(g, e.id.c_str(), nullptr, 0, nullptr, nullptr), STATUS_OK);
    }
    // One set of sentinels serves the four failing look-ups, so a write by any of them is still
    // visible in the checks after the loop.
    char untouched[8] = "xxxxxxx";
    int32_t has = 7, quality = 7;
    // Each id is a near miss: "B" differs from "b" in case, "a " has a trailing space. "zzz" must
    // stay last, because the message checked next is that of the latest failure.
    for (const char* absent : {"B", "a ", "", "zzz"}) {
        EXPECT_EQ(Quorvane_GalleryFind(g, absent, untouched, sizeof untouched, &has, &quality), QUORVANE_STATUS_NOT_FOUND)
            << absent;
    }
    EXPECT_NE(LastError(g).find("'zzz'"), std::string::npos) << LastError(g);
    EXPECT_STREQ(untouched, "xxxxxxx");
    EXPECT_EQ(has, 7);
    EXPECT_EQ(quality, 7);

    // Outputs one may leave out.
    char id[QUORVANE_GALLERY_TEXT_SIZE];
    // Only the id buffer is required here; label, flag and quality may be null.
    ASSERT_EQ(Quorvane_GalleryEntry(g, 0, id, sizeof id, nullptr, 0, nullptr, nullptr), STATUS_OK);
    EXPECT_STREQ(id, "10");
    Quorvane_GalleryClose(g);
}

// One entry with known text lengths is read with many argument sets; a refusal must leave the
// buffers and both numbers exactly as they were.
TEST(GalleryExports, ListingRefusalsWriteNothing) {
    GalleryFile file;
    QuorvaneGallery* g = nullptr;
    ASSERT_EQ(Quorvane_GalleryOpen(file.path.c_str(), QUORVANE_GALLERY_CREATE, &g), STATUS_OK);
    const std::vector<uint8_t> t = TemplateOf(8, 30);
    ASSERT_EQ(Quorvane_GalleryAdd(g, "abcde", t.data(), QUORVANE_TEMPLATE_SIZE, "thumb", 0), STATUS_OK);  // 5 + 1, 5 + 1
    struct Case {
        // The buffer flags choose between a real pointer and null independently of the capacities,
        // so a null buffer can be paired with a capacity that would otherwise do.
        int32_t index, idCapacity, fingerCapacity;
        bool idBuffer, fingerBuffer;
        int32_t status;
    };
    // The gallery holds one entry, so index 0 is the only valid one. A negative index is a bad
    // parameter, while 1 and INT32_MAX are merely past the end and give NOT_FOUND.
    const Case cases[] = {
        {0, 6, 6, true, true, STATUS_OK},
        {0, 6, 0, true, false, STATUS_OK},                     // no finger buffer: its capacity is not looked at
        {0, 5, 6, true, true, STATUS_INVALID_PARAM},           // id one byte short
        {0, 6, 5, true, true, STATUS_INVALID_PARAM},           // label one byte short
        {0, 0, 6, true, true, STATUS_INVALID_PARAM},
        {0, -1, 6, true, true, STATUS_INVALID_PARAM},
        {0, 6, -6, true, true, STATUS_INVALID_PARAM},
        {0, 6, 6, false, true, STATUS_INVALID_PARAM},          // the id buffer is needed
        {-1, 6, 6, true, true, STATUS_INVALID_PARAM},
        {1, 6, 6, true, true, QUORVANE_STATUS_NOT_FOUND},
        {INT32_MAX, 6, 6, true, true, QUORVANE_STATUS_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // The arrays are larger than the capacities passed, at most 6 of 16 bytes, so a small
        // overrun would land in the '#' filling and be seen.
        char id[16], finger[16];
        std::memset(id, '#', sizeof id);
        std::memset(finger, '#', sizeof finger);
        int32_t has = 9, quality = 9;
        const int32_t status = Quorvane_GalleryEntry(g, c.index, c.idBuffer ? id : nullptr, c.idCapacity,
                                                     c.fingerBuffer ? finger : nullptr, c.fingerCapacity, &has, &quality);
        EXPECT_EQ(status, c.status) << c.index << " " << c.idCapacity << " " << c.fingerCapacity;
        // The branch follows the status actually returned; a mismatch with the table has already
        // been reported by the line before.
        if (status == STATUS_OK) {
            EXPECT_STREQ(id, "abcde");
            if (c.fingerBuffer) {
                EXPECT_STREQ(finger, "thumb");
            }
            // The flag is 1 even in the row without a finger buffer: it tells that the entry has a
            // label, not that the text was copied.
            EXPECT_EQ(has, 1);
            EXPECT_GT(quality, 0);
            // "abcde" takes bytes 0 to 4 and its zero byte 5, so byte 6 is the first that must
            // still be '#'.
            EXPECT_EQ(id[6], '#');  // nothing past the zero
            continue;
        }
        EXPECT_FALSE(LastError(g).empty());
        for (char ch : id) EXPECT_EQ(ch, '#');
        for (char ch : finger) EXPECT_EQ(ch, '#');
        EXPECT_EQ(has, 9);
        EXPECT_EQ(quality, 9);
    }
    // Five bytes are one short of "thumb" with its zero, so the look-up by id must refuse without
    // a partial copy.
    char finger[5] = "####";
    int32_t has = 9;
    EXPECT_EQ(Quorvane_GalleryFind(g, "abcde", finger, sizeof finger, &has, nullptr), STATUS_INVALID_PARAM);
    EXPECT_STREQ(finger, "####");
    EXPECT_EQ(has, 9);
    // An id of 256 characters is refused as a bad parameter, not answered as one that is absent.
    const std::string longId(256, 'a');
    EXPECT_EQ(Quorvane_GalleryFind(g, longId.c_str(), nullptr, 0, nullptr, nullptr), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GalleryFind(g, nullptr, nullptr, 0, nullptr, nullptr), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GalleryFind(nullptr, "abcde", nullptr, 0, nullptr, nullptr), STATUS_INVALID_PARAM);
    char id[8];
    EXPECT_EQ(Quorvane_GalleryEntry(nullptr, 0, id, sizeof id, nullptr, 0, nullptr, nullptr), STATUS_INVALID_PARAM);
    Quorvane_GalleryClose(g);
}

// The reader takes its count, lists ten entries, lets a child process change the gallery, then
// lists the rest; the change may show only after the next count.
TEST(GalleryExports, AListingIsTheGalleryAtItsCountWhileAnotherProcessWrites) {
    GalleryFile file;
    QuorvaneGallery* g = nullptr;
    ASSERT_EQ(Quorvane_GalleryOpen(file.path.c_str(), QUORVANE_GALLERY_CREATE, &g), STATUS_OK);
    const std::vector<uint8_t> t = TemplateOf(9, 30);
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(Quorvane_GalleryAdd(g, EntryId(static_cast<size_t>(i)).c_str(), t.data(), QUORVANE_TEMPLATE_SIZE,
                                      nullptr, 0),
                  STATUS_OK);
    }
    // A second, read-only handle does the listing, while the handle that added the entries stays
    // open until the end.
    QuorvaneGallery* reader = nullptr;
    ASSERT_EQ(Quorvane_GalleryOpen(file.path.c_str(), QUORVANE_GALLERY_READ, &reader), STATUS_OK);
    int32_t count = -1;
    // This call fixes what the positions mean: until the next count, 0 to 39 must go on naming
    // these 40 entries.
    ASSERT_EQ(Quorvane_GalleryCount(reader, &count), STATUS_OK);
    ASSERT_EQ(count, 40);
    const std::vector<Listed> first10 = ListAll(reader, 10);

    // Another process removes every second entry (before and after where
    // the listing stands) and adds others, then ends.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child opens its own handle and reports only through its exit code, since a test failure
    // recorded in its copy of the process would not reach the parent.
    if (child == 0) {
        QuorvaneGallery* other = nullptr;
        int failed = Quorvane_GalleryOpen(file.path.c_str(), QUORVANE_GALLERY_WRITE, &other) != STATUS_OK;
        // Removes "e100", "e102" up to "e138", 20 entries, five of them among the ten already
        // listed. The first failure ends the loop.
        for (int i = 0; i < 40 && !failed; i += 2) {
            failed |= Quorvane_GalleryRemove(other, EntryId(static_cast<size_t>(i)).c_str()) != STATUS_OK;
        }
        // The new ids fall at the front, between "e100" and "e101", and at the end. The test of
        // the handle comes first so that a failed open does not lead to an add.
        for (const char* id : {"a", "e1005", "z"})
            failed |= !other || Quorvane_GalleryAdd(other, id, t.data(), QUORVANE_TEMPLATE_SIZE, "new", 0) != STATUS_OK;
        Quorvane_GalleryClose(other);
        // _exit ends the child at once, without exit handlers or a second flush of inherited stdio
        // buffers, and keeps it from running on into the remaining tests.
        _exit(failed ? 3 : 0);
    }
    int status = -1;
    // Waiting here puts the child's writes before the reads that follow, so the outcome does not
    // depend on timing.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // The rest of the listing: the 40 entries of the count, each once, in order.
    std::vector<Listed> listed = first10;
    // In the changed gallery position 10 would be "e117" and positions from 23 on would not exist,
    // so reading "e110" to "e139" proves that the old state is served.
    for (int32_t i = 10; i < 40; ++i) {
        char id[QUORVANE_GALLERY_TEXT_SIZE];
        int32_t has = -1, quality = -1;
        ASSERT_EQ(Quorvane_GalleryEntry(reader, i, id, sizeof id, nullptr, 0, &has, &quality), STATUS_OK) << i;
        listed.push_back({id, has, "", quality});
    }
    std::set<std::string> ids;
    for (size_t q = 0; q < listed.size(); ++q) {
        EXPECT_EQ(listed[q].id, EntryId(q));
        // The set drops duplicates, so its size of 40 confirms that no entry was listed twice.
        ids.insert(listed[q].id);
    }
    EXPECT_EQ(ids.size(), 40u);
    // The next count takes the other process's changes in; positions past it are NOT_FOUND.
    ASSERT_EQ(Quorvane_GalleryCount(reader, &count), STATUS_OK);
    // 40 entries less 20 removed plus 3 added.
    ASSERT_EQ(count, 23);
    const std::vector<Listed> now = ListAll(reader, count);
    EXPECT_EQ(now.front().id, "a");
    // "e1005" precedes "e101" because their fourth characters are '0' and '1'; the greater length
    // does not matter.
    EXPECT_EQ(now[1].id, "e1005");  // byte order
    EXPECT_EQ(now[2].id, "e101");
    EXPECT_EQ(now.back().id, "z");
    char id[QUORVANE_GALLERY_TEXT_SIZE];
    // The valid positions are now 0 to 22, so 23 is the first past the end.
    EXPECT_EQ(Quorvane_GalleryEntry(reader, 23, id, sizeof id, nullptr, 0, nullptr, nullptr), QUORVANE_STATUS_NOT_FOUND);
    EXPECT_EQ(Quorvane_GalleryFind(reader, "e100", nullptr, 0, nullptr, nullptr), QUORVANE_STATUS_NOT_FOUND);
    EXPECT_EQ(Quorvane_GalleryFind(reader, "e1005", nullptr, 0, nullptr, nullptr), STATUS_OK);
    Quorvane_GalleryClose(reader);
    Quorvane_GalleryClose(g);
}

}  // namespace
#endif
