// Runs every line of tests/corpus/*.manifest and compares the producer's bytes
// with the SHA-256 and size on the line. All builds run the same manifests, so
// a difference between platforms (a 64-bit long, a signed shift, padding left
// uninitialised, an order that depends on the library) fails here.
#include "corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "minutiae/geometry.h"
#include "minutiae/record.h"
#include "sha256.h"

namespace quorvane::test {

namespace {

std::map<std::string, CorpusProducer>& Producers() {
    static std::map<std::string, CorpusProducer> producers;
    return producers;
}

const std::filesystem::path kCorpusDir = std::filesystem::path(QUORVANE_SOURCE_DIR) / "tests" / "corpus";

}  // namespace

bool RegisterCorpusProducer(const char* name, CorpusProducer producer) {
    const bool added = Producers().emplace(name, producer).second;
    if (!added) std::fprintf(stderr, "corpus producer '%s' registered twice\n", name);
    return added;
}

bool ReadCorpusInput(const std::string& name, std::vector<uint8_t>& out, CorpusRun& run) {
    std::filesystem::path path;
    const std::string datasets = "datasets/";
    if (name.rfind(datasets, 0) == 0) {
        const std::filesystem::path root(QUORVANE_DATASETS);
        if (!std::filesystem::is_directory(root)) {
            run.skipped = "datasets folder " + root.string() + " is absent";
            return false;
        }
        path = root / name.substr(datasets.size());
    } else {
        path = kCorpusDir / name;
    }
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
        value = std::stoll(text, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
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

namespace {

// ---------------------------------------------------------------------------
// Producers of the geometry lookups.

// Parses all arguments as integers into values.
bool IntArgs(const CorpusArgs& args, size_t count, std::vector<int64_t>& values, CorpusRun& run) {
    if (!CorpusArgCount(args, count, run)) return false;
    values.resize(count);
    for (size_t i = 0; i < count; ++i)
        if (!ParseCorpusInt(args[i], values[i], run)) return false;
    return true;
}

bool Int32Range(int64_t lo, int64_t hi, CorpusRun& run) {
    if (lo < INT32_MIN || hi > INT32_MAX || lo > hi) {
        run.error = "range must lie within int32 and not be empty";
        return false;
    }
    return true;
}

// direction-of-vector LO HI STEP: DirectionOfVector(dx, dy) over the grid,
// dy outer, dx inner; one byte each.
void DirectionOfVectorGrid(const CorpusArgs& args, CorpusRun& run) {
    std::vector<int64_t> v;
    if (!IntArgs(args, 3, v, run) || !Int32Range(v[0], v[1], run)) return;
    if (v[0] <= INT32_MIN || v[2] <= 0) {
        run.error = "components must be above INT32_MIN and the step positive";
        return;
    }
    for (int64_t dy = v[0]; dy <= v[1]; dy += v[2])
        for (int64_t dx = v[0]; dx <= v[1]; dx += v[2])
            run.bytes.push_back(DirectionOfVector(static_cast<int32_t>(dx), static_cast<int32_t>(dy)));
}

// direction-between-points X1 Y1 LO HI STEP: DirectionBetweenPoints from
// (X1, Y1) to every (x2, y2) of the grid, y2 outer; one byte each.
void DirectionBetweenPointsGrid(const CorpusArgs& args, CorpusRun& run) {
    std::vector<int64_t> v;
    if (!IntArgs(args, 5, v, run) || !Int32Range(v[2], v[3], run)) return;
    if (v[4] <= 0 || std::max({std::abs(v[0]), std::abs(v[1]), std::abs(v[2]), std::abs(v[3])}) > 1000000) {
        run.error = "points must lie within +-1000000 and the step be positive";
        return;
    }
    const auto x1 = static_cast<int32_t>(v[0]), y1 = static_cast<int32_t>(v[1]);
    for (int64_t y2 = v[2]; y2 <= v[3]; y2 += v[4])
        for (int64_t x2 = v[2]; x2 <= v[3]; x2 += v[4])
            run.bytes.push_back(DirectionBetweenPoints(x1, y1, static_cast<int32_t>(x2), static_cast<int32_t>(y2)));
}

// integer-sqrt LO HI: IntegerSqrt(n) for every n, 32-bit little-endian each.
void IntegerSqrtRange(const CorpusArgs& args, CorpusRun& run) {
    std::vector<int64_t> v;
    if (!IntArgs(args, 2, v, run) || !Int32Range(v[0], v[1], run)) return;
    for (int64_t n = v[0]; n <= v[1]; ++n)
        PutLe32(run.bytes, static_cast<uint32_t>(IntegerSqrt(static_cast<int32_t>(n))));
}

// wrap-direction LO HI: WrapDirection(v) for every v, one byte each.
void WrapDirectionRange(const CorpusArgs& args, CorpusRun& run) {
    std::vector<int64_t> v;
    if (!IntArgs(args, 2, v, run) || !Int32Range(v[0], v[1], run)) return;
    for (int64_t n = v[0]; n <= v[1]; ++n)
        run.bytes.push_back(static_cast<uint8_t>(WrapDirection(static_cast<int32_t>(n))));
}

// direction-pairs: AngularDifference(a, b) for all a, b in 0..239 (a outer),
// then ReverseDirection(d) for d in 0..239; one byte each.
void DirectionPairs(const CorpusArgs& args, CorpusRun& run) {
    if (!CorpusArgCount(args, 0, run)) return;
    for (int32_t a = 0; a < kDirectionSteps; ++a)
        for (int32_t b = 0; b < kDirectionSteps; ++b)
            run.bytes.push_back(static_cast<uint8_t>(AngularDifference(a, b)));
    for (int32_t d = 0; d < kDirectionSteps; ++d) run.bytes.push_back(static_cast<uint8_t>(ReverseDirection(d)));
}

// geometry-tables: AngleTable, SqrtSeedTable, then SquaresTable, CosTable and
// SinTable as 32-bit little-endian.
void GeometryTables(const CorpusArgs& args, CorpusRun& run) {
    if (!CorpusArgCount(args, 0, run)) return;
    run.bytes.insert(run.bytes.end(), std::begin(AngleTable), std::end(AngleTable));
    run.bytes.insert(run.bytes.end(), std::begin(SqrtSeedTable), std::end(SqrtSeedTable));
    for (int32_t v : SquaresTable) PutLe32(run.bytes, static_cast<uint32_t>(v));
    for (int32_t v : CosTable) PutLe32(run.bytes, static_cast<uint32_t>(v));
    for (int32_t v : SinTable) PutLe32(run.bytes, static_cast<uint32_t>(v));
}

QUORVANE_CORPUS_PRODUCER("direction-of-vector", DirectionOfVectorGrid);
QUORVANE_CORPUS_PRODUCER("direction-between-points", DirectionBetweenPointsGrid);
QUORVANE_CORPUS_PRODUCER("integer-sqrt", IntegerSqrtRange);
QUORVANE_CORPUS_PRODUCER("wrap-direction", WrapDirectionRange);
QUORVANE_CORPUS_PRODUCER("direction-pairs", DirectionPairs);
QUORVANE_CORPUS_PRODUCER("geometry-tables", GeometryTables);

// ---------------------------------------------------------------------------
// Producers of the feature record.

// The same numbers on every platform: xorshift32, plain unsigned arithmetic.
class Numbers {
public:
    explicit Numbers(uint32_t seed) : state_(seed ? seed : 1) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Uniform enough in lo..hi (inclusive).
    int32_t In(int32_t lo, int32_t hi) {
        const uint64_t span = static_cast<uint64_t>(int64_t{hi} - lo) + 1;
        return static_cast<int32_t>(lo + static_cast<int64_t>(Next() % span));
    }
    bool OneIn(uint32_t n) { return Next() % n == 0; }

private:
    uint32_t state_;
};

// Every field of every slot, so that a slot left uninitialised shows.
void PutList(std::vector<uint8_t>& out, const MinutiaList& list) {
    PutLe32(out, static_cast<uint32_t>(list.count));
    for (const Minutia& m : list.minutiae) {
        PutLe32(out, static_cast<uint32_t>(m.attributes));
        PutLe32(out, static_cast<uint32_t>(m.x));
        PutLe32(out, static_cast<uint32_t>(m.y));
        out.push_back(m.type);
        out.push_back(m.direction);
    }
}

// A list as extraction could hand it over, or as a hostile caller could: most
// are valid, some need the coordinates normalised, some cannot be encoded.
MinutiaList GeneratedList(Numbers& g) {
    MinutiaList list{};
    list.count = g.OneIn(16) ? (g.OneIn(2) ? g.In(0, 5) : g.In(61, 70)) : g.In(6, 60);
    int32_t lo = 0, hi = 300;
    switch (g.In(0, 7)) {
        case 4: lo = -700, hi = -100; break;   // shifted up into range
        case 5: lo = 600, hi = 1300; break;    // shifted down, or too wide
        case 6: lo = -100, hi = 1100; break;   // often too wide
        case 7: lo = INT32_MIN, hi = INT32_MAX; break;
        default: break;
    }
    for (Minutia& m : list.minutiae) {
        m.x = g.In(lo, hi);
        m.y = g.In(lo / 2, hi / 2);
        m.type = static_cast<uint8_t>(g.OneIn(32) ? g.In(0, 3) : g.In(1, 2));
        m.direction = static_cast<uint8_t>(g.OneIn(16) ? g.In(240, 255) : g.In(0, 239));
        m.attributes = g.OneIn(16) ? static_cast<int32_t>(g.Next()) : g.In(0, 4095);
    }
    return list;
}

bool SeedAndCount(const CorpusArgs& args, uint32_t& seed, int64_t& count, CorpusRun& run) {
    std::vector<int64_t> v;
    if (!IntArgs(args, 2, v, run)) return false;
    if (v[0] < 1 || v[0] > UINT32_MAX || v[1] < 1 || v[1] > 100000) {
        run.error = "seed must be 1..4294967295 and count 1..100000";
        return false;
    }
    seed = static_cast<uint32_t>(v[0]);
    count = v[1];
    return true;
}

// record-lists SEED COUNT: COUNT generated lists through EncodeRecord and, when
// it succeeds, back through DecodeRecord. Per list: the list, the qualities
// given (a flag byte, then 60 bytes), EncodeRecord's result, the 370 bytes of
// the record buffer (filled with 0xA5 before), the list after encoding; then,
// after a successful encoding, DecodeRecord's result, the list and the 60
// quality bytes it read.
void RecordLists(const CorpusArgs& args, CorpusRun& run) {
    uint32_t seed;
    int64_t count;
    if (!SeedAndCount(args, seed, count, run)) return;
    Numbers g(seed);
    for (int64_t i = 0; i < count; ++i) {
        MinutiaList list = GeneratedList(g);
        uint8_t qualities[kMaxMinutiae];
        for (uint8_t& q : qualities) q = static_cast<uint8_t>(g.Next());
        const bool withQualities = g.OneIn(2);
        PutList(run.bytes, list);
        run.bytes.push_back(withQualities ? 1 : 0);
        run.bytes.insert(run.bytes.end(), std::begin(qualities), std::end(qualities));

        uint8_t record[kRecordSize];
        std::fill(std::begin(record), std::end(record), uint8_t{0xA5});
        const int encoded = EncodeRecord(list, withQualities ? qualities : nullptr, record);
        run.bytes.push_back(static_cast<uint8_t>(encoded));
        run.bytes.insert(run.bytes.end(), std::begin(record), std::end(record));
        PutList(run.bytes, list);
        if (encoded != 0) continue;

        MinutiaList back;
        uint8_t read[kMaxMinutiae];
        std::fill(std::begin(read), std::end(read), uint8_t{0xA5});
        run.bytes.push_back(static_cast<uint8_t>(DecodeRecord(record, back, read)));
        PutList(run.bytes, back);
        run.bytes.insert(run.bytes.end(), std::begin(read), std::end(read));
    }
}

// record-bytes SEED COUNT: COUNT records of generated bytes through
// DecodeRecord (a count of 0..70; in half of them every used slot has a valid
// type) and, when that succeeds, again through EncodeRecord with the
// qualities read. Per record: DecodeRecord's result, the list, the 60 quality
// bytes; after a successful decoding EncodeRecord's result and the record.
void RecordBytes(const CorpusArgs& args, CorpusRun& run) {
    uint32_t seed;
    int64_t count;
    if (!SeedAndCount(args, seed, count, run)) return;
    Numbers g(seed);
    for (int64_t i = 0; i < count; ++i) {
        uint8_t record[kRecordSize];
        for (uint8_t& b : record) b = static_cast<uint8_t>(g.Next());
        record[3] = static_cast<uint8_t>(g.In(0, 70));
        if (g.OneIn(2))
            for (int s = 0; s < kMaxMinutiae; ++s) {
                uint8_t& typeByte = record[4 + 6 * s + 2];
                typeByte = static_cast<uint8_t>((typeByte & 0xCF) | g.In(1, 2) << 4);
            }
        MinutiaList list;
        uint8_t qualities[kMaxMinutiae];
        std::fill(std::begin(qualities), std::end(qualities), uint8_t{0xA5});
        const int decoded = DecodeRecord(record, list, qualities);
        run.bytes.push_back(static_cast<uint8_t>(decoded));
        PutList(run.bytes, list);
        run.bytes.insert(run.bytes.end(), std::begin(qualities), std::end(qualities));
        if (decoded != 0) continue;

        uint8_t again[kRecordSize];
        std::fill(std::begin(again), std::end(again), uint8_t{0xA5});
        run.bytes.push_back(static_cast<uint8_t>(EncodeRecord(list, qualities, again)));
        run.bytes.insert(run.bytes.end(), std::begin(again), std::end(again));
    }
}

QUORVANE_CORPUS_PRODUCER("record-lists", RecordLists);
QUORVANE_CORPUS_PRODUCER("record-bytes", RecordBytes);

// ---------------------------------------------------------------------------
// The runner.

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
    for (const auto& item : std::filesystem::directory_iterator(kCorpusDir, ec))
        if (item.path().extension() == ".manifest") files.push_back(item.path());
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
        text = text.substr(0, text.find('#'));
        std::istringstream words(text);
        Entry e;
        e.manifest = file.filename().string();
        e.line = number;
        if (!(words >> e.sha)) continue;
        words >> e.size >> e.producer;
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
    std::filesystem::create_directories("corpus-actual", ec);
    const std::filesystem::path out = std::filesystem::path("corpus-actual") /
                                      (std::filesystem::path(e.manifest).stem().string() + "-" +
                                       std::to_string(e.line) + ".bin");
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file ? std::filesystem::absolute(out, ec).string() : std::string("(not written)");
}

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex({'a', 'b', 'c'}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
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
            SCOPED_TRACE(Describe(e));
            const auto producer = Producers().find(e.producer);
            if (producer == Producers().end()) {
                ADD_FAILURE() << "no producer named '" << e.producer << "'";
                continue;
            }
            CorpusRun run;
            producer->second(e.args, run);
            if (!run.error.empty()) {
                ADD_FAILURE() << run.error;
                continue;
            }
            if (!run.skipped.empty()) {
                ++skipped;
                std::printf("skipped %s: %s\n", Describe(e).c_str(), run.skipped.c_str());
                continue;
            }
            ++ran;
            const std::string sha = Sha256Hex(run.bytes);
            const std::string size = std::to_string(run.bytes.size());
            if (sha != e.sha || size != e.size) {
                std::string line = sha + " " + size + " " + e.producer;
                for (const std::string& a : e.args) line += " " + a;
                ADD_FAILURE() << "expected " << e.sha << " (" << e.size << " bytes), got " << sha << " ("
                              << size << " bytes); output kept in " << KeepActual(e, run.bytes)
                              << "\nline for this output: " << line;
            }
        }
    std::printf("corpus: %d entries ran, %d skipped\n", ran, skipped);
    if (ran == 0 && skipped > 0) GTEST_SKIP() << "every corpus entry needs a dataset that is absent";
}

}  // namespace
}  // namespace quorvane::test
