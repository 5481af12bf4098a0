// SPDX-License-Identifier: Apache-2.0
// `quorvane gallery ...` and `quorvane identify` as users and other programs
// meet them: a gallery imported from a dataset folder ranks every entry by
// the score `quorvane match ENTRY PROBE` prints; killing the process in the
// middle of an import leaves the entries committed before and a gallery
// that opens; bad input ends in a message and exit status 1 (2 for usage).
#include <gtest/gtest.h>

#if defined(QUORVANE_TOOL) && QUORVANE_HAVE_GALLERY
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "extraction/image_path.h"
#include "support/synthetic_records.h"
#include "tool_gallery_fixture.h"
#if QUORVANE_HAVE_IMAGEIO
#include "image_io.h"
#include "support/middle_window.h"
#endif

namespace {

namespace fs = std::filesystem;

#if QUORVANE_HAVE_IMAGEIO
using testutil::MiddleWindow;

// Runs the quorvane tool as a separate process and judges it by exit status, standard output and
// standard error, which the fixture's Run returns apart. Each test creates its own gallery file in
// the scratch folder, so no test relies on entries left by another. The ranking test makes its
// records in process with the library, then holds two commands of the tool against each other. The
// kill test also opens the gallery file directly through sqlite3, because the write lock shows
// when an import is inside its transaction. Tests that need the image set skip when its folder is
// absent.
TEST_F(ToolGallery, AGalleryOfADatasetFolderRanksByTheScoresMatchPrints) {
    const fs::path set = fs::path(QUORVANE_DATASETS) / "fvc2002-db1b";
    if (!fs::is_directory(set)) GTEST_SKIP() << "no image set at " << set;
    // The records of the set's images (middle windows of the working size).
    const fs::path records = dir_ / "records";
    fs::create_directories(records);
    // One work area serves every image in turn; PrepareAndExtract gets the same one for each
    // window.
    auto work = std::make_unique<quorvane::WorkArea>();
    std::vector<std::string> ids;
    for (const auto& e : fs::directory_iterator(set)) {
        if (e.path().extension() != ".png") continue;
        imageio::GreyImage image;
        std::string error;
        ASSERT_TRUE(imageio::ReadGrey(e.path().string(), image, error)) << error;
        // The window's 212 by 279 must agree with the size passed to PrepareAndExtract below,
        // which gets only a bare pointer to the pixels.
        const std::vector<uint8_t> window = MiddleWindow(image, 212, 279);
        uint8_t record[quorvane::kRecordSize];
        // An image that yields no record is left out of both the folder and ids, so ids.size()
        // stays the exact number of entries the import must report. An unreadable PNG, by
        // contrast, fails the test above.
        if (!quorvane::Succeeded(quorvane::PrepareAndExtract(*work, window.data(), 212, 279, record))) continue;
        const std::string id = e.path().stem().string();
        std::ofstream(records / (id + ".rec"), std::ios::binary).write(reinterpret_cast<const char*>(record), sizeof record);
        ids.push_back(id);
    }
    // Guards against a hollow pass: if extraction failed for nearly all images, the comparisons
    // below would still hold for the few left.
    ASSERT_GT(ids.size(), 40u);
    // A directory is listed in no fixed order. Sorting makes the probes picked below (first,
    // middle, last) the same on every run; with 80 ids they are those at 0, 40 and 79.
    std::sort(ids.begin(), ids.end());
    const std::string gallery = Path("set.db");
    ASSERT_EQ(Run("gallery create " + gallery).status, 0);
    const Outcome imported = Run("gallery import " + gallery + " " + records.string());
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find("imported " + std::to_string(ids.size()) + " entries"), std::string::npos) << imported.out;

    for (const std::string& probe : {ids[0], ids[ids.size() / 2], ids.back()}) {
        const std::string probePath = (records / (probe + ".rec")).string();
        // Every entry's score as the match command prints it.
        std::map<std::string, int> scores;
        for (const std::string& id : ids) {
            // The gallery entry goes first and the probe second, the order in which identify's
            // scores are to be compared.
            const Outcome m = Run("match " + (records / (id + ".rec")).string() + " " + probePath);
            ASSERT_EQ(m.status, 0) << m.err;
            scores[id] = std::stoi(m.out);
        }
        // The limit lies far above the number of entries, so the list is not cut and the count
        // below can demand every id.
        const Outcome found = Run("identify " + gallery + " " + probePath + " --top 100000");
        EXPECT_EQ(found.status, 0) << found.err;  // the probe itself is in the gallery
        std::istringstream lines(found.out);
        std::string id;
        // previous starts at 1073741824, above the scores, so the first line passes the order
        // check.
        int score = 0, previous = 1 << 30, count = 0;
        std::string previousId;
        // Reading by whitespace works because these ids are file stems without spaces; an id such
        // as "two words" would split here.
        while (lines >> id >> score) {
            // Checked before the lookup, since operator[] on the map would quietly add an unknown
            // id with score 0.
            ASSERT_TRUE(scores.count(id)) << id;
            EXPECT_EQ(score, scores[id]) << probe << " against " << id;
            // Scores fall, and equal scores are ordered by rising id. The order is strict, so an
            // id listed twice with the same score fails here; with that, the final count shows
            // that each entry appears exactly once.
            EXPECT_TRUE(score < previous || (score == previous && id > previousId)) << id << " after " << previousId;
            previous = score;
            previousId = id;
            ++count;
        }
        EXPECT_EQ(count, static_cast<int>(ids.size()));
    }
}
#endif

// Commits five entries, then starts a large import in a child and polls the database for its write
// lock. Once the lock is seen the child is killed, and the gallery must hold just the five.
TEST_F(ToolGallery, AnImportKilledInItsTransactionLeavesTheCommittedEntriesAndTheGalleryOpens) {
    const std::string gallery = Path("g.db");
    ASSERT_EQ(Run("gallery create " + gallery).status, 0);
    WriteRecords(dir_ / "first", "first", 5, 100);
    ASSERT_EQ(Run("gallery import " + gallery + " " + (dir_ / "first").string()).status, 0);
    ASSERT_EQ(Count(gallery, dir_), 5);
    // 6000 records keep the transaction open long enough for the polling to meet it. The prefix
    // differs from the first batch, so no ids clash and a full import ends at 5 + 6000 = 6005.
    WriteRecords(dir_ / "big", "big", 6000, 1000);

    bool killedInside = false;
    for (int attempt = 0; attempt < 5 && !killedInside; ++attempt) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            // The tool replaces the child directly, with no shell between, so the pid from fork is
            // the importing process and SIGKILL reaches it.
            execl(QUORVANE_TOOL, QUORVANE_TOOL, "gallery", "import", gallery.c_str(), (dir_ / "big").string().c_str(),
                  static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit leaves without running the exit handlers or
            // flushing the buffers copied from the test process.
            _exit(127);
        }
        // The import holds the write lock while its transaction is open:
        // another writer finds the gallery busy exactly then.
        sqlite3* db = nullptr;
        // No busy timeout is set on this connection, so a held lock is reported at once as
        // SQLITE_BUSY instead of being waited for.
        ASSERT_EQ(sqlite3_open(gallery.c_str(), &db), SQLITE_OK);
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            int status = 0;
            // WNOHANG returns the pid only once the child has ended. The child is then reaped, and
            // its pid must not be signalled any more.
            if (waitpid(child, &status, WNOHANG) == child) break;  // finished before it was caught
            // IMMEDIATE asks for the write lock now; a plain BEGIN would put that off until the
            // first write and never notice the import.
            const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            if (rc == SQLITE_BUSY) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                // The import may still finish between the busy answer and the signal. It then
                // counts as an ordinary exit, and the attempt is repeated.
                killedInside = WIFSIGNALED(status);
                break;
            }
            // Gives the lock back at once, so that the polling does not itself keep the import
            // from starting its transaction.
            if (rc == SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
        if (!killedInside) {
            // The import got through before it was caught: start again.
            fs::remove(gallery);
            // SQLite's side files belong to the database by name; left behind, they would be found
            // beside the new gallery. Removing one that does not exist is no error.
            fs::remove(gallery + "-wal");
            fs::remove(gallery + "-shm");
            ASSERT_EQ(Run("gallery create " + gallery).status, 0);
            ASSERT_EQ(Run("gallery import " + gallery + " " + (dir_ / "first").string()).status, 0);
        }
    }
    ASSERT_TRUE(killedInside) << "the import always finished before it could be killed";
    // Only the committed entries, and the gallery opens for reading and writing.
    EXPECT_EQ(Count(gallery, dir_), 5);
    // The same folder goes in whole: neither a leftover lock nor a half-imported id stands in the
    // way.
    const Outcome again = Run("gallery import " + gallery + " " + (dir_ / "big").string());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Count(gallery, dir_), 6005);
}

TEST_F(ToolGallery, EntriesFromTheVirtualModuleAndFromImagesAreFoundAgain) {
    const std::string gallery = Path("g.db");
    ASSERT_EQ(Run("gallery create " + gallery).status, 0);
    // The seed decides the virtual finger, so the separate enroll run below with seed 3 yields a
    // template that must find alice.
    const Outcome enrolled = Run("gallery add " + gallery + " alice --enroll --device virtual --seed 3 --finger 'right index'");
    ASSERT_EQ(enrolled.status, 0) << enrolled.err;
    EXPECT_NE(enrolled.out.find("place your finger"), std::string::npos) << enrolled.out;
    ASSERT_EQ(Run("enroll --device virtual --seed 3 -o " + Path("again.tpl")).status, 0);
    const Outcome found = Run("identify " + gallery + " " + Path("again.tpl") + " --top 1");
    EXPECT_EQ(found.status, 0) << found.err;
    // rfind from position 0 tests for a prefix; the space after the name keeps a longer id from
    // passing.
    EXPECT_EQ(found.out.rfind("alice ", 0), 0u) << found.out;
    const Outcome list = Run("gallery list " + gallery);
    EXPECT_EQ(list.out.rfind("alice\tright index\t", 0), 0u) << list.out;
    // A seed belongs to a capture, not to a template file, so this combination is a usage error.
    EXPECT_EQ(Run("gallery add " + gallery + " bob --seed 3 " + Path("again.tpl")).status, 2);

    const fs::path set = fs::path(QUORVANE_DATASETS) / "fvc2002-db1b";
    if (!fs::is_directory(set)) GTEST_SKIP() << "no image set at " << set;
    const std::string image = (set / "101_1.png").string();
    const Outcome added = Run("gallery add " + gallery + " carol --image " + image);
    ASSERT_EQ(added.status, 0) << added.err;
    // identify takes the image itself and must reach the same entry that add made from it, at the
    // highest level the tool accepts.
    const Outcome same = Run("identify " + gallery + " " + image + " --top 1 --level 5");
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out.rfind("carol ", 0), 0u) << same.out;
}

TEST_F(ToolGallery, BadInputEndsInAMessageAndExitStatusOne) {
    const std::string gallery = Path("g.db");
    ASSERT_EQ(Run("gallery create " + gallery).status, 0);
    synthetic::Record good = synthetic::Encode(synthetic::Finger(5, 30));
    Write("good.rec", good.data(), good.size());
    synthetic::Record badHeader = good;
    badHeader[0] = 'X';
    Write("badheader.rec", badHeader.data(), badHeader.size());
    const std::vector<uint8_t> small(100, 0x33);
    Write("small.rec", small.data(), small.size());
    std::ofstream(dir_ / "text.db") << "not a gallery but a text file long enough to be looked at\n";
    {
        // A real SQLite database with a foreign table, to be told apart from the text file, which
        // is no database at all.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Path("other.db").c_str(), &db), SQLITE_OK);
        sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // Both files have the stem a and so would claim the same id.
    fs::create_directories(dir_ / "dup");
    Write("dup/a.rec", good.data(), good.size());
    Write("dup/a.tpl", good.data(), good.size());
    struct Case {
        std::string args;
        int status;
        const char* says;
    };
    // One character over the limit of 255.
    const std::string longId(256, 'x');
    const std::vector<Case> cases = {
        {"gallery add " + gallery + " '' " + Path("good.rec"), 1, "the id is empty"},
        {"gallery add " + gallery + " " + longId + " " + Path("good.rec"), 1, "at most 255"},
        {"gallery add " + gallery + " x " + Path("badheader.rec"), 1, "first bytes"},
        {"gallery add " + gallery + " x " + Path("small.rec"), 1, "100 bytes"},
        {"gallery add " + gallery + " x " + Path("missing.rec"), 1, "missing.rec"},
        {"gallery add " + Path("text.db") + " x " + Path("good.rec"), 1, "not a gallery"},
        {"gallery add " + Path("other.db") + " x " + Path("good.rec"), 1, "another kind"},
        {"gallery list " + Path("missing.db"), 1, "no such gallery"},
        {"gallery import " + gallery + " " + Path("dup"), 1, "both a.rec and a.tpl"},
        {"gallery import " + gallery + " " + Path("good.rec"), 1, "not a folder"},
        {"identify " + gallery + " " + Path("badheader.rec"), 1, "first bytes"},
        {"identify " + Path("text.db") + " " + Path("good.rec"), 1, "not a gallery"},
        {"identify " + gallery + " " + Path("good.rec") + " --level 6", 2, "usage"},
        {"identify " + gallery + " " + Path("good.rec") + " --top 0", 2, "usage"},
        {"identify " + gallery, 2, "usage"},
        {"gallery add " + gallery + " x", 2, "usage"},
        {"gallery add " + gallery + " x " + Path("good.rec") + " --image " + Path("good.rec"), 2, "usage"},
        {"gallery frobnicate " + gallery, 2, "usage"},
        {"gallery create " + gallery, 1, "exists already"},
    };
    for (const Case& c : cases) {
        const Outcome r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    }
    // Nothing of that changed the gallery; an empty gallery identifies no one.
    EXPECT_EQ(Count(gallery, dir_), 0);
    EXPECT_EQ(Run("identify " + gallery + " " + Path("good.rec")).status, 1);
    ASSERT_EQ(Run("gallery add " + gallery + " " + Quote("two words") + " " + Path("good.rec") + " --finger " +
                  Quote("right \"index\"")).status, 0);
    const Outcome json = Run("identify " + gallery + " " + Path("good.rec") + " --json");
    EXPECT_EQ(json.status, 0);
    // Compared whole, so layout and escaping are fixed too: the quotes in the finger name come out
    // as \". A record against itself scores 2047 here.
    EXPECT_EQ(json.out, "[\n  {\"id\": \"two words\", \"finger\": \"right \\\"index\\\"\", \"score\": 2047}\n]\n");
    const Outcome list = Run("gallery list --json " + gallery);
    EXPECT_EQ(list.status, 0);
    // The comparison stops before the quality value, which this test leaves open.
    EXPECT_EQ(list.out.rfind("{\n  \"gallery\": \"" + gallery + "\",\n  \"count\": 1,\n  \"entries\": [\n    {\"id\": \"two "
                             "words\", \"finger\": \"right \\\"index\\\"\", \"quality\": ",
                             0),
              0u)
        << list.out;

    // Ids are caller text: the gallery refuses control characters in them, and
    // messages that repeat one escape them, so nothing reaches a terminal raw.
    const Outcome evil = Run("gallery remove " + gallery + " " + Quote("evil\n\x1b[31mred\\"));
    EXPECT_EQ(evil.status, 1);
    // The newline becomes the four characters \x0a, the escape byte \x1b, and the single backslash
    // is doubled.
    EXPECT_NE(evil.err.find("evil\\x0a\\x1b[31mred\\\\"), std::string::npos) << evil.err;
    EXPECT_EQ(evil.err.find('\x1b'), std::string::npos);
}

}  // namespace
#endif
