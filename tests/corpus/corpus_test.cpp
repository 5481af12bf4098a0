// Runs every line of tests/corpus/*.manifest and compares the producer's bytes
// with the SHA-256 and size on the line. All builds run the same manifests, so
// a difference between platforms (a 64-bit long, a signed shift, padding left
// uninitialised, an order that depends on the library) fails here. The
// producers live in corpus_*_test.cpp.
#include "corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/sha256.h"

namespace quorvane::test {

namespace {

// Holds the table of named producers and the helpers they use to read arguments and input files,
// then runs the manifests against them. Producers register during static initialisation, possibly
// before this file's own globals exist, so the map is a function-local static built on first use.
// Later the corpus test parses each manifest into entries, looks up the producer by name, lets it
// fill a CorpusRun and compares digest and size as text. A run reports trouble through its error
// or skipped string, and its bytes count only when both are empty.
std::map<std::string, CorpusProducer>& Producers() {
    static std::map<std::string, CorpusProducer> producers;
    return producers;
}

// An ordinary global, so it must not be read during registration, which may run before it is set.
const std::filesystem::path kCorpusDir = std::filesystem::path(QUORVANE_SOURCE_DIR) / "tests" / "corpus";

}  // namespace

bool RegisterCorpusProducer(const char* name, CorpusProducer producer) {
    // emplace keeps an existing entry, so the first producer under a name stays and a second one
    // gets the message and false.
    const bool added = Producers().emplace(name, producer).second;
    if (!added) std::fprintf(stderr, "corpus producer '%s' registered twice\n", name);
    return added;
}

bool ReadCorpusInput(const std::string& name, std::vector<uint8_t>& out, CorpusRun& run) {
    std::filesystem::path path;
    const std::string datasets = "datasets/";
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    if (name.rfind(datasets, 0) == 0) {
        const std::filesystem::path root(QUORVANE_DATASETS);
        // Only a missing folder counts as a skip. A file missing from a folder that is present
        // falls through to the error below, so a wrong name in a manifest fails the test.
        if (!std::filesystem::is_directory(root)) {
            run.skipped = "datasets folder " + root.string() + " is absent";
            return false;
        }
        path = root / name.substr(datasets.size());
    } else {
        path = kCorpusDir / name;
    }
    // Binary mode stops Windows from translating line ends, which would change the bytes and so
    // the digest.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        run.error = "cannot read " + path.string();
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool ParseCorpusInt(const std::string& text, int64_t& value, CorpusRun& run) {
    size_t used = 0;
    try {
        // stoll throws both for text without a number and for values beyond 64 bits; the handler
        // turns either into used = 0.
        value = std::stoll(text, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    // Requires the whole text to be consumed: "12x" stops at used = 2 of 3 and is refused. value
    // has already become 12 by then, so callers must not use it after false.
    if (used == 0 || used != text.size()) {
        run.error = "not an integer: '" + text + "'";
        return false;
    }
    return true;
}

bool CorpusArgCount(const CorpusArgs& args, size_t count, CorpusRun& run) {
    if (args.size() == count) return true;
    run.error = "expects " + std::to_string(count) + " arguments, has " + std::to_string(args.size());
    return false;
}


bool CorpusInts(const CorpusArgs& args, size_t count, std::vector<int64_t>& values, CorpusRun& run) {
    if (!CorpusArgCount(args, count, run)) return false;
    // After success, values has exactly count elements, so producers can index it without checking
    // its size again.
    values.resize(count);
    for (size_t i = 0; i < count; ++i)
        if (!ParseCorpusInt(args[i], values[i], run)) return false;
    return true;
}

namespace {

// One manifest line. The file name and line number serve messages and the name of the kept output;
// size stays text because it is compared with to_string output, so a leading zero would not match.
struct Entry {
    std::string manifest;
    int line = 0;
    std::string sha;   // "-" for an entry whose digest is still to be written
    std::string size;
    std::string producer;
    CorpusArgs args;
};

std::vector<std::filesystem::path> Manifests() {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With the error code, an unreadable folder gives an empty range instead of an exception, and
    // the test then reports that there are no manifests.
    for (const auto& item : std::filesystem::directory_iterator(kCorpusDir, ec))
        if (item.path().extension() == ".manifest") files.push_back(item.path());
    // Directory order is unspecified; sorting makes entries run and report in the same order
    // everywhere.
    std::sort(files.begin(), files.end());
    return files;
}

// Lines are "SHA256 SIZE PRODUCER ARGS..."; '#' starts a comment.
std::vector<Entry> ReadManifest(const std::filesystem::path& file) {
    std::vector<Entry> entries;
    std::ifstream in(file);
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        // Without a '#', find returns npos and substr keeps the whole line. A '#' cuts the line
        // wherever it stands, so no argument can contain one.
        text = text.substr(0, text.find('#'));
        std::istringstream words(text);
        Entry e;
        e.manifest = file.filename().string();
        e.line = number;
        // Blank and comment-only lines have no first word and are dropped, but they have been
        // counted, so e.line matches what an editor shows.
        if (!(words >> e.sha)) continue;
        words >> e.size >> e.producer;
        // Arguments are split at whitespace with no quoting, so a file name with a space would
        // become two arguments.
        for (std::string w; words >> w;) e.args.push_back(w);
        entries.push_back(e);
    }
    return entries;
}

std::string Describe(const Entry& e) {
    std::string s = e.manifest + ":" + std::to_string(e.line) + ": " + e.producer;
    for (const std::string& a : e.args) s += " " + a;
    return s;
}

// Keeps the bytes of a failing entry for a look (corpus-actual/ in the
// working folder of the test).
std::string KeepActual(const Entry& e, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    // A failure here is not checked: the stream below then cannot open, and the caller gets "(not
    // written)".
    std::filesystem::create_directories("corpus-actual", ec);
    const std::filesystem::path out = std::filesystem::path("corpus-actual") /
                                      (std::filesystem::path(e.manifest).stem().string() + "-" +
                                       std::to_string(e.line) + ".bin");
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file ? std::filesystem::absolute(out, ec).string() : std::string("(not written)");
}

// Checks the digest code itself, so that a mismatch in the corpus points at a producer and not at
// the hashing.
TEST(Sha256, KnownDigests) {
    EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex({'a', 'b', 'c'}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // These 56 bytes plus the padding byte and the 8-byte length make 65, one more than a 64-byte
    // block holds, so the padding spills into a second block.
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";  // two blocks
    EXPECT_EQ(Sha256Hex(std::vector<uint8_t>(two.begin(), two.end())),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Corpus, EveryManifestEntryGivesItsBytes) {
    const auto manifests = Manifests();
    ASSERT_FALSE(manifests.empty()) << "no *.manifest in " << kCorpusDir.string();
    int ran = 0, skipped = 0;
    for (const auto& file : manifests)
        for (const Entry& e : ReadManifest(file)) {
            // Adds the entry to any failure reported during this iteration, including one raised
            // inside the producer.
            SCOPED_TRACE(Describe(e));
            const auto producer = Producers().find(e.producer);
            if (producer == Producers().end()) {
                ADD_FAILURE() << "no producer named '" << e.producer << "'";
                continue;
            }
            CorpusRun run;
            producer->second(e.args, run);
            // Error is tested before skipped, so a run that sets both fails.
            if (!run.error.empty()) {
                ADD_FAILURE() << run.error;
                continue;
            }
            if (!run.skipped.empty()) {
                ++skipped;
                std::printf("skipped %s: %s\n", Describe(e).c_str(), run.skipped.c_str());
                continue;
            }
            // Counts entries that produced output, whether or not it matches.
            ++ran;
            const std::string sha = Sha256Hex(run.bytes);
            const std::string size = std::to_string(run.bytes.size());
            // A "-" in place of the digest never equals 64 hex digits, so a new entry fails here
            // once and prints the complete line to put in the manifest.
            if (sha != e.sha || size != e.size) {
                std::string line = sha + " " + size + " " + e.producer;
                for (const std::string& a : e.args) line += " " + a;
                ADD_FAILURE() << "expected " << e.sha << " (" << e.size << " bytes), got " << sha << " ("
                              << size << " bytes); output kept in " << KeepActual(e, run.bytes)
                              << "\nline for this output: " << line;
            }
        }
    std::printf("corpus: %d entries ran, %d skipped\n", ran, skipped);
    // When nothing ran because datasets are absent, the test shows as skipped instead of passed;
    // if even one entry ran, the skips appear only in the printed totals.
    if (ran == 0 && skipped > 0) GTEST_SKIP() << "every corpus entry needs a dataset that is absent";
}

}  // namespace
}  // namespace quorvane::test
