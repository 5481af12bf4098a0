// SPDX-License-Identifier: Apache-2.0
// quorvane::Gallery refusing what it cannot take: bad ids, labels and
// template bytes, files of other kinds, newer schemas or damage; and the
// commits of another connection seen by the next call.
#include <gtest/gtest.h>

#if QUORVANE_HAVE_GALLERY
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "gallery_fixture.h"
#include "gallery_store/gallery.h"

namespace quorvane {
namespace {

using namespace gallerytest;

// Each case spoils one thing and leaves the rest good, so a refusal can only come from the rule
// its row names. The accepted entries after the loop sit right on the limits, and the final count
// shows that the refused calls stored nothing.
TEST(Gallery, BadIdsLabelsAndTemplateBytesAreRefused) {
    TempDir dir;
    auto g = OpenOrFail(dir.File("g.db"), Gallery::Access::kCreate);
    ASSERT_TRUE(g);
    const Bytes good = TemplateOf(RecordOf(20, 30));
    // The header and checksum cases start from a finished template, the count and type cases from
    // a bare record, a form that Add takes as well.
    Bytes badHeader = good, badChecksum = good, badCount = RecordOf(21, 30), badType = RecordOf(22, 30);
    badHeader[1] = 'X';
    // Flipping a bit makes the byte differ whatever it held before, which assigning a fixed value
    // would not guarantee.
    badChecksum[400] ^= 1;
    // 61 is one more than the largest count allowed.
    badCount[3] = 61;
    // The OR sets bits 4 and 5 together, so the two-bit type becomes 3 whatever it was, and the
    // other six bits of the byte stay as they were.
    badType[4 + 2] = static_cast<uint8_t>(badType[4 + 2] | 0x30);  // type 3
    const Bytes shortBytes(good.begin(), good.begin() + 300);
    struct Case {
        std::string id;
        std::optional<std::string> finger;
        Bytes bytes;
        const char* says;
    };
    // The last column is a piece of the expected message, which ties each refusal to its own
    // reason. The byte 0xFF occurs nowhere in UTF-8, and C0 80 is an overlong form of the zero
    // byte, which UTF-8 forbids. The lengths of 256 are one past the longest id and label accepted
    // below.
    const std::vector<Case> cases = {
        {"", std::nullopt, good, "empty"},
        {std::string(256, 'a'), std::nullopt, good, "256 bytes"},
        {"bad\xff", std::nullopt, good, "UTF-8"},
        {"tab\there", std::nullopt, good, "control"},
        {"ok", std::string(256, 'f'), good, "256 bytes"},
        {"ok", std::string("\xc0\x80"), good, "UTF-8"},
        {"ok", std::nullopt, shortBytes, "300 bytes"},
        {"ok", std::nullopt, {}, "0 bytes"},
        {"ok", std::nullopt, badHeader, "first bytes"},
        {"ok", std::nullopt, badChecksum, "checksum"},
        {"ok", std::nullopt, badCount, "outside 6..60"},
        {"ok", std::nullopt, badType, "type 3"},
    };
    for (const Case& c : cases) {
        // A fresh failure for every case keeps the message of an earlier one from satisfying the
        // checks.
        GalleryFailure f;
        EXPECT_FALSE(g->Add(c.id, c.bytes.data(), c.bytes.size(), c.finger, false, f)) << c.says;
        EXPECT_EQ(f.error, GalleryError::kInvalid) << c.says;
        EXPECT_NE(f.message.find(c.says), std::string::npos) << f.message;
    }
    GalleryFailure f;
    // 255 bytes is the longest id and label taken.
    ASSERT_TRUE(g->Add(std::string(255, 'a'), good.data(), good.size(), std::string(255, 'f'), false, f)) << f.message;
    // Text beyond ASCII is fine when well formed: this id is five bytes for three characters, and
    // the label is one character of three bytes.
    ASSERT_TRUE(g->Add("\xc3\xa9t\xc3\xa9", good.data(), good.size(), std::string("\xe2\x80\x94"), false, f)) << f.message;
    size_t n = 0;
    ASSERT_TRUE(g->Count(n, f));
    // Only the two accepted entries are there; none of the twelve refused ones left a row.
    EXPECT_EQ(n, 2u);
    // Probes are checked the same way.
    std::vector<GalleryCandidate> best;
    EXPECT_FALSE(g->Identify(badHeader.data(), badHeader.size(), 5, 0, best, f));
    EXPECT_EQ(f.error, GalleryError::kInvalid);
    EXPECT_FALSE(g->Identify(shortBytes.data(), shortBytes.size(), 5, 0, best, f));
    EXPECT_FALSE(g->Identify(badCount.data(), badCount.size(), 5, 0, best, f));
    EXPECT_NE(f.message.find("outside 6..60"), std::string::npos) << f.message;
    // The probe is good here, so it is the level, 6, that is refused; 5 is still a valid level.
    EXPECT_FALSE(g->Identify(good.data(), good.size(), 5, 6, best, f));
    // The template bytes stand in for 10 x 10 pixels, an image too small to be taken; the call may
    // read 100 bytes and the buffer holds more than that.
    EXPECT_FALSE(g->IdentifyImage(good.data(), 10, 10, 5, 0, best, f));
    EXPECT_EQ(f.error, GalleryError::kInvalid);
}

// Runs statements on the file over a plain SQLite connection, going round Gallery and its checks.
// sqlite3_open creates a file that is not there, which is how other.db comes to be. The connection
// is closed before returning, so it holds no lock when a gallery next uses the file. The error
// text is allocated by SQLite and must go back through sqlite3_free, which accepts null.
void Sql(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

TEST(Gallery, FilesOfOtherKindsNewerOrDamagedAreRefused) {
    TempDir dir;
    const Bytes t = TemplateOf(RecordOf(30, 30));
    // Makes a sound gallery with entries a and b for the caller to spoil; spoiling b alone must be
    // enough to have the whole file refused. The gallery object goes out of scope on return,
    // before anything else changes the file. The checks are EXPECT because ASSERT needs a function
    // that returns void.
    const auto make = [&](const std::string& name) {
        const std::string file = dir.File(name);
        auto g = OpenOrFail(file, Gallery::Access::kCreate);
        GalleryFailure f;
        EXPECT_TRUE(g->Add("a", t.data(), t.size(), std::nullopt, false, f));
        EXPECT_TRUE(g->Add("b", t.data(), t.size(), std::nullopt, false, f));
        return file;
    };
    // The temporary stream is flushed and closed at the end of this statement, so the text is on
    // disk before the file is opened as a gallery.
    std::ofstream(dir.File("text.db")) << "this is not a database, only some text that is long enough to look like one\n";
    Sql(dir.File("other.db"), "CREATE TABLE t(x); INSERT INTO t VALUES(1);");
    const std::string newer = make("newer.db");
    Sql(newer, "PRAGMA user_version = 2;");
    const std::string altered = make("altered.db");
    Sql(altered, "UPDATE entries SET template = zeroblob(512) WHERE id = 'b';");
    const std::string renamed = make("renamed.db");
    // The template bytes are untouched, yet the file must count as damaged: an id changed behind
    // the gallery's back has to be noticed too.
    Sql(renamed, "UPDATE entries SET id = 'c' WHERE id = 'b';");
    const std::string noTable = make("notable.db");
    // Unlike other.db, this file is still recognised as a gallery after losing its table, so the
    // expected error is kCorrupt and not kNotGallery.
    Sql(noTable, "DROP TABLE entries;");
    const std::string garbled = make("garbled.db");
    {
        // Overwrite the pages after the first with noise.
        std::fstream io(garbled, std::ios::in | std::ios::out | std::ios::binary);
        // Bytes 4096 to 12287 are overwritten and the first 4096 stay, so the file still opens as
        // a database and the damage is met further in. Opening with both in and out matters, since
        // out alone would truncate the file.
        io.seekp(4096);
        for (int i = 0; i < 8192; ++i) io.put(static_cast<char>((i * 131) ^ 0x5A));
    }
    struct Case {
        std::string file;
        GalleryError error;
        const char* says;
    };
    const std::vector<Case> cases = {
        {dir.File("missing.db"), GalleryError::kNotFound, "no such gallery"},
        {dir.File("text.db"), GalleryError::kNotGallery, "not a gallery"},
        {dir.File("other.db"), GalleryError::kNotGallery, "another kind"},
        {newer, GalleryError::kNewerVersion, "newer version"},
        {altered, GalleryError::kCorrupt, "damaged"},
        {renamed, GalleryError::kCorrupt, "damaged"},
        {noTable, GalleryError::kCorrupt, "damaged"},
        {garbled, GalleryError::kCorrupt, "damaged"},
    };
    for (const Case& c : cases) {
        // Neither mode may create a file: missing.db must still be missing when the second mode
        // tries it.
        for (const auto access : {Gallery::Access::kRead, Gallery::Access::kWrite}) {
            GalleryFailure f;
            EXPECT_FALSE(Gallery::Open(c.file, access, f)) << c.file;
            EXPECT_EQ(f.error, c.error) << c.file << ": " << f.message;
            EXPECT_NE(f.message.find(c.says), std::string::npos) << f.message;
            EXPECT_NE(f.message.find(fs::path(c.file).filename().string()), std::string::npos) << f.message;
        }
    }
    // Creating over a file of another kind does not touch it.
    GalleryFailure f;
    EXPECT_FALSE(Gallery::Open(dir.File("other.db"), Gallery::Access::kCreate, f));
    EXPECT_EQ(f.error, GalleryError::kNotGallery);
}

TEST(Gallery, ChangesOfAnotherConnectionAreSeenByTheNextCall) {
    TempDir dir;
    const std::string file = dir.File("g.db");
    auto writer = OpenOrFail(file, Gallery::Access::kCreate);
    // The reader has to be opened second, because opening for reading does not create the file.
    auto reader = OpenOrFail(file, Gallery::Access::kRead);
    ASSERT_TRUE(writer && reader);
    const Bytes t = TemplateOf(RecordOf(40, 35));
    GalleryFailure f;
    // Starting from 9 shows that Count really wrote the 0.
    size_t n = 9;
    ASSERT_TRUE(reader->Count(n, f));
    EXPECT_EQ(n, 0u);
    ASSERT_TRUE(writer->Add("w", t.data(), t.size(), std::nullopt, false, f));
    std::vector<GalleryCandidate> best;
    // The reader has already read the gallery as empty, so it finds w only if Identify looks for
    // new commits before it matches.
    ASSERT_TRUE(reader->Identify(t.data(), t.size(), 5, 0, best, f)) << f.message;
    ASSERT_EQ(best.size(), 1u);
    EXPECT_EQ(best[0].id, "w");
    ASSERT_TRUE(writer->Remove("w", f));
    ASSERT_TRUE(reader->Count(n, f));
    EXPECT_EQ(n, 0u);
}

// After a failed read the reader must not note the change as seen, or its next call would answer
// from whatever the failed read left behind. It also has to recover on the same connection once
// the file is sound again.
TEST(Gallery, AReadOfOtherChangesThatFailsIsMadeAgainNotTakenForAnEmptyGallery) {
    TempDir dir;
    const std::string file = dir.File("g.db");
    auto writer = OpenOrFail(file, Gallery::Access::kCreate);
    auto reader = OpenOrFail(file, Gallery::Access::kRead);
    ASSERT_TRUE(writer && reader);
    const Bytes t = TemplateOf(RecordOf(42, 33));
    GalleryFailure f;
    ASSERT_TRUE(writer->Add("a", t.data(), t.size(), std::nullopt, false, f));
    ASSERT_TRUE(writer->Add("b", t.data(), t.size(), std::nullopt, false, f));
    size_t n = 0;
    ASSERT_TRUE(reader->Count(n, f));
    // The reader has to hold a good copy of both entries before the damage, so that the failures
    // below come from reading again and not from a first read.
    ASSERT_EQ(n, 2u);
    Sql(file, "UPDATE entries SET template = zeroblob(512) WHERE id = 'b';");  // damaged by someone else
    std::vector<GalleryCandidate> best;
    // One failing round would not be enough: a reader that took the change as read despite the
    // error would fail once and then succeed. Count and Identify alternate so that each also
    // follows a failure of the other.
    for (int call = 0; call < 3; ++call) {
        EXPECT_FALSE(reader->Count(n, f)) << call;
        EXPECT_EQ(f.error, GalleryError::kCorrupt) << call;
        EXPECT_FALSE(reader->Identify(t.data(), t.size(), 5, 0, best, f)) << call;
        EXPECT_EQ(f.error, GalleryError::kCorrupt) << call;
    }
    // Removing the damaged row is a further commit and leaves a sound file with only a, which the
    // same reader must now serve without being reopened.
    Sql(file, "DELETE FROM entries WHERE id = 'b';");
    ASSERT_TRUE(reader->Count(n, f)) << f.message;
    EXPECT_EQ(n, 1u);
    ASSERT_TRUE(reader->Identify(t.data(), t.size(), 5, 0, best, f)) << f.message;
    ASSERT_EQ(best.size(), 1u);
    EXPECT_EQ(best[0].id, "a");
}

}  // namespace
}  // namespace quorvane
#endif  // QUORVANE_HAVE_GALLERY
