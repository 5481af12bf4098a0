// The functions of quorvane_ext.h: argument checks with exact-size buffers,
// results equal to the internal steps they stand for, contexts on several
// threads, the one-to-many search and the virtual module.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/context.h"
#include "api/virtual_device.h"
#include "extraction/image_path.h"
#include "match/matcher.h"
#include "quorvane/quorvane_ext.h"
#include "sim/synth/synthetic_finger.h"
#include "sim/virtual_module.h"
#include "support/synthetic_records.h"
#include "template/consolidation.h"
#include "template/format/template_format.h"

namespace quorvane {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kUntouched = 0xA5;

// Sensor impressions of a few synthetic fingers, grown once.
const Bytes& Impression(uint64_t finger, uint64_t impression) {
    struct Key {
        uint64_t finger, impression;
        Bytes image;
    };
    static std::vector<std::unique_ptr<synth::SyntheticFinger>> fingers;
    static std::deque<Key> images;  // references stay valid as it grows
    for (const Key& k : images)
        if (k.finger == finger && k.impression == impression) return k.image;
    const uint64_t seed = synth::FingerSeed(7, finger);
    synth::SyntheticFinger* grown = nullptr;
    for (auto& f : fingers)
        if (f->seed == seed) grown = f.get();
    if (!grown) {
        fingers.push_back(std::make_unique<synth::SyntheticFinger>(seed));
        grown = fingers.back().get();
    }
    images.push_back({finger, impression, synth::RenderSensorImpression(*grown, synth::ImpressionSeed(seed, impression))});
    return images.back().image;
}

Bytes RecordOf(const Bytes& image) {
    auto work = std::make_unique<WorkArea>();
    Bytes record(kRecordSize);
    EXPECT_EQ(PrepareAndExtract(*work, image.data(), synth::kSensorWidth, synth::kSensorHeight, record.data()), FeatureResult::kOk);
    return record;
}

Bytes TemplateOf(const Bytes& record) {
    auto work = std::make_unique<WorkArea>();
    Bytes t(FingerTemplate::kSize);
    EXPECT_EQ(AssembleTemplate(TemplateEncoderWorkOf(*work), record.data(), t.data()), FeatureResult::kOk);
    return t;
}

int32_t InternalScore(const uint8_t* reference, const uint8_t* probe) {
    auto work = std::make_unique<WorkArea>();
    int32_t score = -1;
    MatchRecords(*work, reference, probe, &score);
    return score;
}

// A heap block of exactly n bytes, filled with kUntouched (n may be 0).
struct Block {
    explicit Block(size_t n) : size(n), bytes(new uint8_t[n ? n : 1]) { std::memset(bytes.get(), kUntouched, n ? n : 1); }
    bool Untouched() const {
        for (size_t i = 0; i < size; ++i)
            if (bytes[i] != kUntouched) return false;
        return true;
    }
    uint8_t* data() { return bytes.get(); }
    size_t size;
    std::unique_ptr<uint8_t[]> bytes;
};

Block Holding(const Bytes& b) {
    Block block(b.size());
    std::memcpy(block.data(), b.data(), b.size());
    return block;
}

// ------------------------------------------------------------------ library

TEST(ExtStatusText, EveryStatusHasItsOwnTextAndOthersAreUnknown) {
    const int32_t known[] = {STATUS_OK, STATUS_DEVICE_ERROR, STATUS_TIMEOUT, STATUS_ENROLL_FAILED,
                             STATUS_INVALID_PARAM, STATUS_NOT_MATCHED, QUORVANE_STATUS_NO_FEATURES,
                             QUORVANE_STATUS_NO_MEMORY, QUORVANE_STATUS_BUSY
#if !defined(_WIN32)
                             ,
                             QUORVANE_STATUS_NOT_FOUND, QUORVANE_STATUS_EXISTS, QUORVANE_STATUS_NOT_GALLERY,
                             QUORVANE_STATUS_READ_ONLY, QUORVANE_STATUS_DISK_FULL, QUORVANE_STATUS_FILE_ERROR
#endif
    };
    const std::string unknown = Quorvane_StatusText(5);
    EXPECT_EQ(unknown, "unknown status");
    std::vector<std::string> texts;
    for (int32_t s : known) {
        const char* text = Quorvane_StatusText(s);
        ASSERT_NE(text, nullptr);
        EXPECT_NE(text, unknown) << s;
        for (const std::string& other : texts) EXPECT_NE(text, other) << s;
        texts.push_back(text);
    }
    for (int32_t s : {-1, 16, 100, INT32_MIN, INT32_MAX}) EXPECT_EQ(Quorvane_StatusText(s), unknown) << s;
}

TEST(ExtVersion, NumbersAreThoseOfTheHeaderAndTheProject) {
    int32_t major = -1, minor = -1, patch = -1;
    ASSERT_EQ(Quorvane_GetVersion(&major, &minor, &patch), STATUS_OK);
    EXPECT_EQ(major, QUORVANE_VERSION_MAJOR);
    EXPECT_EQ(minor, QUORVANE_VERSION_MINOR);
    EXPECT_EQ(patch, QUORVANE_VERSION_PATCH);
    EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch),
              QUORVANE_PROJECT_VERSION);
    EXPECT_EQ(Quorvane_GetVersion(nullptr, &minor, &patch), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GetVersion(&major, nullptr, &patch), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GetVersion(&major, &minor, nullptr), STATUS_INVALID_PARAM);
}

TEST(ExtVersion, StringIntoBuffersOfEverySize) {
    char field[QUORVANE_VERSION_SIZE];
    ASSERT_EQ(Quorvane_GetSDKVersion(field), STATUS_OK);
    for (int32_t capacity : {0, 1, 38, 39, 40, 63, 64, 65, 100}) {
        Block b(static_cast<size_t>(capacity));
        const int32_t status = Quorvane_GetSDKVersionEx(reinterpret_cast<char*>(b.data()), capacity);
        if (capacity < 39) {
            EXPECT_EQ(status, STATUS_INVALID_PARAM) << capacity;
            EXPECT_TRUE(b.Untouched()) << capacity;
            continue;
        }
        ASSERT_EQ(status, STATUS_OK) << capacity;
        const size_t written = capacity < 64 ? static_cast<size_t>(capacity) : 64;
        EXPECT_EQ(std::memcmp(b.data(), field, written), 0) << capacity;
        for (size_t i = written; i < b.size; ++i) EXPECT_EQ(b.bytes[i], kUntouched) << capacity;
    }
    EXPECT_EQ(Quorvane_GetSDKVersionEx(nullptr, 64), STATUS_INVALID_PARAM);
}

// ---------------------------------------------------------- argument checks

TEST(ExtArguments, RefusedCallsReadNothingPastTheirSizesAndWriteNothing) {
    const Bytes record = RecordOf(Impression(1, 1));
    const Bytes templ = TemplateOf(record);
    Block image = Holding(Impression(1, 1));
    Block rec = Holding(record), tpl = Holding(templ);
    Bytes badHeader = templ;
    badHeader[2] = '2';
    Block bad = Holding(badHeader);
    QuorvaneContext* context = Quorvane_NewContext();
    ASSERT_NE(context, nullptr);

    struct Case {
        const char* what;
        size_t outSize;
        std::function<int32_t(uint8_t* out)> call;
    };
    const int32_t w = synth::kSensorWidth, h = synth::kSensorHeight;
    const std::vector<Case> cases = {
        {"extract: null image", 370, [&](uint8_t* o) { return Quorvane_ExtractRecord(nullptr, w, h, o, 370); }},
        {"extract: null record", 0, [&](uint8_t*) { return Quorvane_ExtractRecord(image.data(), w, h, nullptr, 370); }},
        {"extract: capacity 369", 369, [&](uint8_t* o) { return Quorvane_ExtractRecord(image.data(), w, h, o, 369); }},
        {"extract: negative capacity", 0, [&](uint8_t* o) { return Quorvane_ExtractRecord(image.data(), w, h, o, -1); }},
        {"extract: 4 x 4 refused", 370, [&](uint8_t* o) { return Quorvane_ExtractRecord(image.data(), 4, 4, o, 370); }},
        {"extract: negative width", 370, [&](uint8_t* o) { return Quorvane_ExtractRecord(image.data(), -152, -200, o, 370); }},
        {"extract: 5000 x 6", 370, [&](uint8_t* o) { return Quorvane_ExtractRecord(image.data(), 5000, 6, o, 370); }},
        {"template: size 369", 512, [&](uint8_t* o) { return Quorvane_MakeTemplate(rec.data(), 369, o, 512); }},
        {"template: size 371", 512, [&](uint8_t* o) { return Quorvane_MakeTemplate(tpl.data(), 371, o, 512); }},
        {"template: capacity 511", 511, [&](uint8_t* o) { return Quorvane_MakeTemplate(rec.data(), 370, o, 511); }},
        {"template: bad header", 512, [&](uint8_t* o) { return Quorvane_MakeTemplate(bad.data(), 512, o, 512); }},
        {"template: null record", 512, [&](uint8_t* o) { return Quorvane_MakeTemplate(nullptr, 370, o, 512); }},
        {"consolidate: size 0", 512, [&](uint8_t* o) { return Quorvane_ConsolidateRecords(rec.data(), rec.data(), rec.data(), 0, o, 512); }},
        {"consolidate: capacity 500", 500, [&](uint8_t* o) { return Quorvane_ConsolidateRecords(rec.data(), rec.data(), rec.data(), 370, o, 500); }},
        {"consolidate: third header", 512, [&](uint8_t* o) { return Quorvane_ConsolidateRecords(tpl.data(), tpl.data(), bad.data(), 512, o, 512); }},
        {"consolidate: null second", 512, [&](uint8_t* o) { return Quorvane_ConsolidateRecords(rec.data(), nullptr, rec.data(), 370, o, 512); }},
        {"score: reference size 400", 4, [&](uint8_t* o) { return Quorvane_ScoreTemplates(tpl.data(), 400, rec.data(), 370, reinterpret_cast<int32_t*>(o)); }},
        {"score: probe header", 4, [&](uint8_t* o) { return Quorvane_ScoreTemplates(tpl.data(), 512, bad.data(), 512, reinterpret_cast<int32_t*>(o)); }},
        {"score: null score", 0, [&](uint8_t*) { return Quorvane_ScoreTemplates(tpl.data(), 512, rec.data(), 370, nullptr); }},
        {"quality: size 4", 4, [&](uint8_t* o) { return Quorvane_GetQualityEx(tpl.data(), 4, reinterpret_cast<int32_t*>(o)); }},
        {"quality: bad header", 4, [&](uint8_t* o) { return Quorvane_GetQualityEx(bad.data(), 512, reinterpret_cast<int32_t*>(o)); }},
        {"context: null", 370, [&](uint8_t* o) { return Quorvane_ContextExtractRecord(nullptr, image.data(), w, h, o, 370); }},
        {"context: capacity 369", 369, [&](uint8_t* o) { return Quorvane_ContextExtractRecord(context, image.data(), w, h, o, 369); }},
        {"context template: null", 512, [&](uint8_t* o) { return Quorvane_ContextMakeTemplate(nullptr, rec.data(), 370, o, 512); }},
        {"context consolidate: null", 512, [&](uint8_t* o) { return Quorvane_ContextConsolidateRecords(nullptr, rec.data(), rec.data(), rec.data(), 370, o, 512); }},
        {"context score: null", 4, [&](uint8_t* o) { return Quorvane_ContextScoreTemplates(nullptr, tpl.data(), 512, rec.data(), 370, reinterpret_cast<int32_t*>(o)); }},
        {"context score: size 511", 4, [&](uint8_t* o) { return Quorvane_ContextScoreTemplates(context, tpl.data(), 511, rec.data(), 370, reinterpret_cast<int32_t*>(o)); }},
        {"gallery: stride 369", 8, [&](uint8_t* o) { return Quorvane_ScoreGallery(rec.data(), 370, tpl.data(), 1, 369, 1, reinterpret_cast<int32_t*>(o)); }},
        {"gallery: negative count", 8, [&](uint8_t* o) { return Quorvane_ScoreGallery(rec.data(), 370, tpl.data(), -1, 512, 1, reinterpret_cast<int32_t*>(o)); }},
        {"gallery: negative threads", 8, [&](uint8_t* o) { return Quorvane_ScoreGallery(rec.data(), 370, tpl.data(), 1, 512, -2, reinterpret_cast<int32_t*>(o)); }},
        {"gallery: probe header", 8, [&](uint8_t* o) { return Quorvane_ScoreGallery(bad.data(), 512, tpl.data(), 1, 512, 1, reinterpret_cast<int32_t*>(o)); }},
        {"gallery: probe size 0", 8, [&](uint8_t* o) { return Quorvane_ScoreGallery(rec.data(), 0, tpl.data(), 1, 512, 1, reinterpret_cast<int32_t*>(o)); }},
        {"gallery: null gallery", 8, [&](uint8_t* o) { return Quorvane_ScoreGallery(rec.data(), 370, nullptr, 2, 512, 1, reinterpret_cast<int32_t*>(o)); }},
        {"gallery: null scores", 0, [&](uint8_t*) { return Quorvane_ScoreGallery(rec.data(), 370, tpl.data(), 1, 512, 1, nullptr); }},
    };
    for (const Case& c : cases) {
        Block out(c.outSize);
        EXPECT_EQ(c.call(c.outSize ? out.data() : nullptr), STATUS_INVALID_PARAM) << c.what;
        EXPECT_TRUE(out.Untouched()) << c.what;
    }
    Quorvane_FreeContext(context);
    Quorvane_FreeContext(nullptr);
}

// ------------------------------------------------------ results and statuses

TEST(ExtRecords, ExtractionEqualsTheImagePathAndTooFewMinutiaeIsNoFeatures) {
    for (uint64_t i = 1; i <= 3; ++i) {
        const Bytes& image = Impression(1, i);
        Block out(370);
        ASSERT_EQ(Quorvane_ExtractRecord(image.data(), synth::kSensorWidth, synth::kSensorHeight, out.data(), 370),
                  STATUS_OK);
        EXPECT_EQ(Bytes(out.data(), out.data() + 370), RecordOf(image)) << i;
    }
    // A working-size image is taken as it is.
    Bytes working(212 * 279);
    synth::RenderImpression(synth::SyntheticFinger(synth::FingerSeed(7, 1)), 5, working.data(), 212, 279,
                            synth::ImpressionOptions{synth::kWorkingScale});
    Block big(1000);
    ASSERT_EQ(Quorvane_ExtractRecord(working.data(), 212, 279, big.data(), 1000), STATUS_OK);
    auto work = std::make_unique<WorkArea>();
    Bytes expected(370);
    ASSERT_EQ(PrepareAndExtract(*work, working.data(), 212, 279, expected.data()), FeatureResult::kOk);
    EXPECT_EQ(Bytes(big.data(), big.data() + 370), expected);
    for (size_t k = 370; k < 1000; ++k) ASSERT_EQ(big.bytes[k], kUntouched);

    const Bytes blank(152 * 200, 200);
    Block none(370);
    EXPECT_EQ(Quorvane_ExtractRecord(blank.data(), 152, 200, none.data(), 370), QUORVANE_STATUS_NO_FEATURES);
    EXPECT_TRUE(none.Untouched());
}

TEST(ExtRecords, TemplatesAndConsolidationEqualTheInternalSteps) {
    const Bytes r1 = RecordOf(Impression(1, 1)), r2 = RecordOf(Impression(1, 2)), r3 = RecordOf(Impression(1, 3));
    Block t(512);
    ASSERT_EQ(Quorvane_MakeTemplate(r1.data(), 370, t.data(), 512), STATUS_OK);
    EXPECT_EQ(Bytes(t.data(), t.data() + 512), TemplateOf(r1));
    // A template's record part gives the same template.
    Block again(512);
    ASSERT_EQ(Quorvane_MakeTemplate(t.data(), 512, again.data(), 512), STATUS_OK);
    EXPECT_EQ(std::memcmp(again.data(), t.data(), 512), 0);
    // A record whose minutiae do not decode.
    Bytes few = r1;
    few[3] = 5;
    Block refused(512);
    EXPECT_EQ(Quorvane_MakeTemplate(few.data(), 370, refused.data(), 512), STATUS_INVALID_PARAM);
    EXPECT_TRUE(refused.Untouched());

    auto work = std::make_unique<WorkArea>();
    Bytes expected(512);
    ASSERT_EQ(ConsolidateEnrollment(*work, expected.data(), r1.data(), r2.data(), r3.data()), FeatureResult::kOk);
    Block c(512);
    ASSERT_EQ(Quorvane_ConsolidateRecords(r1.data(), r2.data(), r3.data(), 370, c.data(), 512), STATUS_OK);
    EXPECT_EQ(Bytes(c.data(), c.data() + 512), expected);
    // Templates as inputs, the output in place of the first.
    Bytes t1 = TemplateOf(r1), t2 = TemplateOf(r2), t3 = TemplateOf(r3);
    ASSERT_EQ(Quorvane_ConsolidateRecords(t1.data(), t2.data(), t3.data(), 512, t1.data(), 512), STATUS_OK);
    EXPECT_EQ(t1, expected);

    // Three different fingers do not agree.
    const Bytes a = RecordOf(Impression(2, 1)), b = RecordOf(Impression(3, 1));
    Block failed(512);
    EXPECT_EQ(Quorvane_ConsolidateRecords(r1.data(), a.data(), b.data(), 370, failed.data(), 512),
              STATUS_ENROLL_FAILED);
    EXPECT_TRUE(failed.Untouched());
}

TEST(ExtRecords, ScoresAreTheMatchersAndAgreeWithMatchTemplateAtEveryLevel) {
    const Bytes genuine = RecordOf(Impression(1, 1)), probe = RecordOf(Impression(1, 2));
    const Bytes impostor = RecordOf(Impression(2, 1));
    for (const Bytes* reference : {&genuine, &impostor}) {
        const int32_t expected = InternalScore(reference->data(), probe.data());
        const Bytes rt = TemplateOf(*reference), pt = TemplateOf(probe);
        for (int sizes = 0; sizes < 4; ++sizes) {
            const Bytes& r = sizes & 1 ? rt : *reference;
            const Bytes& p = sizes & 2 ? pt : probe;
            Block rb = Holding(r), pb = Holding(p);
            int32_t score = -1;
            ASSERT_EQ(Quorvane_ScoreTemplates(rb.data(), static_cast<int32_t>(r.size()), pb.data(),
                                              static_cast<int32_t>(p.size()), &score),
                      STATUS_OK);
            EXPECT_EQ(score, expected) << sizes;
        }
        int32_t score = -1;
        ASSERT_EQ(Quorvane_ScoreTemplates(rt.data(), 512, pt.data(), 512, &score), STATUS_OK);
        const int32_t thresholds[] = {0, 130, 150, 170, 185, 200};
        for (int32_t level = 1; level <= 5; ++level)
            EXPECT_EQ(Quorvane_MatchTemplate(rt.data(), pt.data(), level),
                      score >= thresholds[level] ? STATUS_OK : STATUS_NOT_MATCHED)
                << level;
    }
    // Headers pass, minutiae do not decode: score 0.
    Bytes empty(370, 0);
    empty[0] = '3';
    empty[1] = '0';
    empty[2] = '0';
    int32_t score = -1;
    EXPECT_EQ(Quorvane_ScoreTemplates(empty.data(), 370, probe.data(), 370, &score), STATUS_OK);
    EXPECT_EQ(score, 0);
}

TEST(ExtRecords, LevelThresholdsAreTheHeadersAndDecideAsMatchTemplate) {
    const int32_t header[] = {QUORVANE_LEVEL_1_THRESHOLD, QUORVANE_LEVEL_2_THRESHOLD, QUORVANE_LEVEL_3_THRESHOLD,
                              QUORVANE_LEVEL_4_THRESHOLD, QUORVANE_LEVEL_5_THRESHOLD};
    for (int32_t level = 1; level <= 5; ++level) EXPECT_EQ(Quorvane_LevelThreshold(level), header[level - 1]) << level;
    for (int32_t level : {0, 6, 7, -1, INT32_MIN, INT32_MAX}) EXPECT_EQ(Quorvane_LevelThreshold(level), -1) << level;
    // Impressions of one finger changed more and more: scores from far below
    // the lowest threshold to far above the highest; the decision of
    // Quorvane_MatchTemplate at every level is score >= threshold.
    const MinutiaList finger = synthetic::Finger(31, 40);
    const synthetic::Record reference = synthetic::Encode(finger);
    synthetic::Rng rng(31);
    int32_t below[6] = {}, reached[6] = {};
    for (int i = 0; i < 300; ++i) {
        synthetic::ImpressionChange change;
        change.rotation = rng.Range(-20, 20);
        change.dx = rng.Range(-30, 30);
        change.dy = rng.Range(-30, 30);
        change.jitter = rng.Range(0, 4);
        change.turn = rng.Range(0, 8);
        change.dropPercent = rng.Range(0, 70);
        change.extra = rng.Range(0, 20);
        const MinutiaList changed = synthetic::Impression(finger, static_cast<uint64_t>(i), change);
        if (changed.count < 6) continue;
        const synthetic::Record probe = synthetic::Encode(changed);
        int32_t score = -1;
        ASSERT_EQ(Quorvane_ScoreTemplates(reference.data(), 370, probe.data(), 370, &score), STATUS_OK);
        for (int32_t level = 1; level <= 5; ++level) {
            const bool matches = score >= Quorvane_LevelThreshold(level);
            (matches ? reached : below)[level]++;
            EXPECT_EQ(Quorvane_MatchTemplate(reference.data(), probe.data(), level),
                      matches ? STATUS_OK : STATUS_NOT_MATCHED)
                << "score " << score << ", level " << level;
        }
    }
    for (int32_t level = 1; level <= 5; ++level) {
        EXPECT_GT(below[level], 0) << level;
        EXPECT_GT(reached[level], 0) << level;
    }
}

TEST(ExtRecords, QualityWithSize) {
    Bytes t(512, 0);
    t[0] = '3';
    t[1] = '0';
    t[2] = '1';
    for (int n : {0, 3, 4, 40, 60}) {
        t[3] = static_cast<uint8_t>(n);
        for (int32_t size : {370, 512}) {
            int32_t q = -1;
            ASSERT_EQ(Quorvane_GetQualityEx(t.data(), size, &q), STATUS_OK) << n;
            EXPECT_EQ(q, Quorvane_GetQuality(t.data())) << n;
        }
    }
    t[3] = 61;
    int32_t q = -1;
    EXPECT_EQ(Quorvane_GetQualityEx(t.data(), 512, &q), STATUS_INVALID_PARAM);
    EXPECT_EQ(q, -1);
    EXPECT_EQ(Quorvane_GetQualityEx(t.data(), 512, nullptr), STATUS_INVALID_PARAM);
}

// ------------------------------------------------------------------ gallery

// A gallery of synthetic records with a few entries that fail the header and
// a few whose minutiae do not decode.
struct Gallery {
    Bytes bytes;
    std::vector<Bytes> entries;
};

Gallery MakeGallery(size_t count, size_t stride, uint64_t seed) {
    Gallery g;
    synthetic::Rng rng(seed);
    const MinutiaList base = synthetic::Finger(seed, 40);
    g.bytes.assign(count * stride, 0x77);
    for (size_t i = 0; i < count; ++i) {
        synthetic::ImpressionChange change;
        change.rotation = rng.Range(-15, 15);
        change.dx = rng.Range(-20, 20);
        change.dy = rng.Range(-20, 20);
        change.dropPercent = 10;
        change.extra = 3;
        synthetic::Record r = i % 5 == 0 ? synthetic::Encode(synthetic::Impression(base, i, change))
                                         : synthetic::Encode(synthetic::Finger(seed * 1000 + i, rng.Range(20, 50)));
        Bytes entry(r.begin(), r.end());
        if (i % 11 == 3) entry[1] = 'x';       // header fails
        if (i % 13 == 4) entry[3] = 2;         // too few minutiae to decode
        std::memcpy(g.bytes.data() + i * stride, entry.data(), entry.size());
        g.entries.push_back(entry);
    }
    return g;
}

TEST(ExtGallery, EveryEntryScoresAsScoreTemplatesOnAnyNumberOfThreads) {
    const MinutiaList base = synthetic::Finger(9, 40);
    const synthetic::Record probeRecord = synthetic::Encode(base);
    const Bytes probe(probeRecord.begin(), probeRecord.end());
    for (size_t stride : {size_t{370}, size_t{512}, size_t{601}}) {
        const size_t count = 97;
        const Gallery g = MakeGallery(count, stride, 9);
        std::vector<int32_t> expected(count);
        for (size_t i = 0; i < count; ++i) {
            int32_t s = -1;
            const int32_t status = Quorvane_ScoreTemplates(g.entries[i].data(), 370, probe.data(), 370, &s);
            expected[i] = status == STATUS_OK ? s : -1;
            if (status == STATUS_OK) {
                EXPECT_EQ(s, InternalScore(g.entries[i].data(), probe.data()));
            }
        }
        // The gallery in a block that ends with the last entry's 370 bytes.
        const size_t used = (count - 1) * stride + 370;
        Block gallery(used);
        std::memcpy(gallery.data(), g.bytes.data(), used);
        for (int32_t threads : {1, 0, 3, 8, 200}) {
            Block scores(count * sizeof(int32_t));
            ASSERT_EQ(Quorvane_ScoreGallery(probe.data(), 370, gallery.data(), static_cast<int32_t>(count),
                                            static_cast<int32_t>(stride), threads,
                                            reinterpret_cast<int32_t*>(scores.data())),
                      STATUS_OK);
            std::vector<int32_t> got(count);
            std::memcpy(got.data(), scores.data(), count * sizeof(int32_t));
            EXPECT_EQ(got, expected) << "stride " << stride << ", threads " << threads;
        }
    }
    int32_t untouched = 12345;
    EXPECT_EQ(Quorvane_ScoreGallery(probe.data(), 370, nullptr, 0, 370, 0, &untouched), STATUS_OK);
    EXPECT_EQ(untouched, 12345);
}

TEST(ExtGallery, AProbeThatDoesNotDecodeScoresZeroAgainstEveryGoodEntry) {
    const Gallery g = MakeGallery(20, 370, 4);
    Bytes probe(370, 0);
    probe[0] = '3';
    probe[1] = '0';
    probe[2] = '1';
    probe[3] = 61;
    std::vector<int32_t> scores(20, 99);
    ASSERT_EQ(Quorvane_ScoreGallery(probe.data(), 370, g.bytes.data(), 20, 370, 2, scores.data()), STATUS_OK);
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(scores[i], i % 11 == 3 ? -1 : 0) << i;
}

// ----------------------------------------------------------------- contexts

TEST(ExtContexts, EightThreadsWithEightContextsGiveTheResultsOfOneThread) {
    struct Job {
        Bytes record, templ;
        std::vector<int32_t> scores;
    };
    std::vector<const Bytes*> images;
    for (uint64_t f = 1; f <= 3; ++f)
        for (uint64_t i = 1; i <= 3; ++i) images.push_back(&Impression(f, i));
    const auto run = [&](QuorvaneContext* context, Job& job) {
        for (const Bytes* image : images) {
            uint8_t r[370];
            if (Quorvane_ContextExtractRecord(context, image->data(), 152, 200, r, 370) != STATUS_OK) continue;
            job.record.insert(job.record.end(), r, r + 370);
        }
        const size_t n = job.record.size() / 370;
        for (size_t a = 0; a < n; ++a)
            for (size_t b = 0; b < n; ++b) {
                int32_t s = -1;
                Quorvane_ContextScoreTemplates(context, job.record.data() + 370 * a, 370, job.record.data() + 370 * b,
                                               370, &s);
                job.scores.push_back(s);
            }
        uint8_t t[512];
        if (n >= 3 && Quorvane_ContextConsolidateRecords(context, job.record.data(), job.record.data() + 370,
                                                         job.record.data() + 740, 370, t, 512) == STATUS_OK)
            job.templ.assign(t, t + 512);
        uint8_t one[512];
        if (n >= 1 && Quorvane_ContextMakeTemplate(context, job.record.data(), 370, one, 512) == STATUS_OK)
            job.templ.insert(job.templ.end(), one, one + 512);
    };
    Job alone;
    QuorvaneContext* single = Quorvane_NewContext();
    ASSERT_NE(single, nullptr);
    run(single, alone);
    Quorvane_FreeContext(single);
    ASSERT_EQ(alone.record.size(), images.size() * 370);
    ASSERT_EQ(alone.templ.size(), 1024u);

    constexpr int kThreads = 8;
    Job jobs[kThreads];
    QuorvaneContext* contexts[kThreads];
    for (QuorvaneContext*& c : contexts) ASSERT_NE(c = Quorvane_NewContext(), nullptr);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k) threads.emplace_back(run, contexts[k], std::ref(jobs[k]));
    for (std::thread& t : threads) t.join();
    for (int k = 0; k < kThreads; ++k) {
        EXPECT_EQ(jobs[k].record, alone.record) << k;
        EXPECT_EQ(jobs[k].scores, alone.scores) << k;
        EXPECT_EQ(jobs[k].templ, alone.templ) << k;
        Quorvane_FreeContext(contexts[k]);
    }
}

TEST(ExtContexts, ScoresOfAnyCallSequenceAreTheMatchersWhateverRepeats) {
    // References and probes that repeat in runs, alternate, fail to decode,
    // have too few pairs, and calls of other kinds in between.
    std::vector<Bytes> records;
    for (uint64_t f = 0; f < 6; ++f) {
        const synthetic::Record r = synthetic::Encode(synthetic::Finger(f % 3, f < 3 ? 40 : 25));
        records.emplace_back(r.begin(), r.end());
    }
    Bytes undecodable = records[0];
    undecodable[3] = 61;
    records.push_back(undecodable);
    // Six minutiae in one spot: a record that decodes but has no neighbour pair.
    MinutiaList spot = synthetic::Finger(5, 6);
    for (int i = 0; i < spot.count; ++i) spot.minutiae[i].x = 100, spot.minutiae[i].y = 120;
    const synthetic::Record lonely = synthetic::Encode(spot);
    records.emplace_back(lonely.begin(), lonely.end());
    const Bytes templ = TemplateOf(records[1]);
    QuorvaneContext* context = Quorvane_NewContext();
    ASSERT_NE(context, nullptr);
    synthetic::Rng rng(77);
    size_t r = 0, p = 1;
    for (int call = 0; call < 400; ++call) {
        switch (rng.Range(0, 5)) {
            case 0: r = static_cast<size_t>(rng.Range(0, static_cast<int32_t>(records.size()) - 1)); break;
            case 1: p = static_cast<size_t>(rng.Range(0, static_cast<int32_t>(records.size()) - 1)); break;
            case 2: std::swap(r, p); break;
            case 3: {
                uint8_t out[512];
                Quorvane_ContextMakeTemplate(context, templ.data(), 512, out, 512);
                break;
            }
            default: break;  // the same pair again
        }
        const Bytes& reference = records[r];
        const Bytes& probe = records[p];
        int32_t score = -1;
        ASSERT_EQ(Quorvane_ContextScoreTemplates(context, reference.data(), 370, probe.data(), 370, &score),
                  STATUS_OK);
        ASSERT_EQ(score, InternalScore(reference.data(), probe.data())) << "call " << call << ": " << r << " " << p;
    }
    Quorvane_FreeContext(context);
}

TEST(ExtContexts, ACallOnAContextInUseIsBusyAndTouchesNothing) {
    const Bytes& image = Impression(1, 1);
    const Bytes record = RecordOf(image), other = RecordOf(Impression(2, 1)), third = RecordOf(Impression(1, 2));
    QuorvaneContext* context = Quorvane_NewContext();
    ASSERT_NE(context, nullptr);
    int32_t before = -1;
    ASSERT_EQ(Quorvane_ContextScoreTemplates(context, record.data(), 370, third.data(), 370, &before), STATUS_OK);
    {
        const ContextClaim running(*context);  // stands for a call in progress on another thread
        ASSERT_TRUE(running.Held());
        Block rec(370), tpl(512);
        int32_t score = 12345;
        EXPECT_EQ(Quorvane_ContextExtractRecord(context, image.data(), 152, 200, rec.data(), 370), QUORVANE_STATUS_BUSY);
        EXPECT_EQ(Quorvane_ContextMakeTemplate(context, record.data(), 370, tpl.data(), 512), QUORVANE_STATUS_BUSY);
        EXPECT_EQ(Quorvane_ContextConsolidateRecords(context, record.data(), third.data(), record.data(), 370, tpl.data(),
                                                     512),
                  QUORVANE_STATUS_BUSY);
        EXPECT_EQ(Quorvane_ContextScoreTemplates(context, other.data(), 370, third.data(), 370, &score),
                  QUORVANE_STATUS_BUSY);
        // Busy comes before the argument checks: the call is not looked at.
        EXPECT_EQ(Quorvane_ContextScoreTemplates(context, nullptr, 0, nullptr, 0, nullptr), QUORVANE_STATUS_BUSY);
        EXPECT_TRUE(rec.Untouched());
        EXPECT_TRUE(tpl.Untouched());
        EXPECT_EQ(score, 12345);
        const ContextClaim second(*context);
        EXPECT_FALSE(second.Held());  // and a refused claim leaves the first one standing
    }
    // Given back: every call works again, with the answers it had.
    EXPECT_FALSE(context->busy.load());
    int32_t after = -1;
    ASSERT_EQ(Quorvane_ContextScoreTemplates(context, record.data(), 370, third.data(), 370, &after), STATUS_OK);
    EXPECT_EQ(after, before);
    uint8_t rec[370];
    ASSERT_EQ(Quorvane_ContextExtractRecord(context, image.data(), 152, 200, rec, 370), STATUS_OK);
    EXPECT_EQ(Bytes(rec, rec + 370), record);
    EXPECT_EQ(Quorvane_ContextScoreTemplates(context, nullptr, 0, nullptr, 0, nullptr), STATUS_INVALID_PARAM);
    Quorvane_FreeContext(context);
}

TEST(ExtContexts, ThreadsHammeringOneContextGetTheSerialAnswerOrBusy) {
    // A fixed list of calls (mostly scores, some templates and extractions,
    // which run long enough for others to run into them) with the answer
    // each has on a context of its own.
    struct Call {
        int kind;  // 0 score, 1 template, 2 extraction
        const Bytes* a;
        const Bytes* b;
        Bytes answer;
    };
    const Bytes& image1 = Impression(1, 1);
    const Bytes& image2 = Impression(2, 1);
    std::vector<Bytes> records = {RecordOf(image1), RecordOf(Impression(1, 2)), RecordOf(image2),
                                  RecordOf(Impression(2, 2)), RecordOf(Impression(3, 1))};
    for (uint64_t f = 0; f < 3; ++f) {
        const synthetic::Record r = synthetic::Encode(synthetic::Finger(f + 40, 30));
        records.emplace_back(r.begin(), r.end());
    }
    const auto run = [](QuorvaneContext* context, const Call& call, Bytes& out) {
        switch (call.kind) {
            case 0: {
                int32_t score = -1;
                const int32_t status = Quorvane_ContextScoreTemplates(context, call.a->data(), 370, call.b->data(), 370, &score);
                out.assign(reinterpret_cast<const uint8_t*>(&score), reinterpret_cast<const uint8_t*>(&score) + 4);
                return status;
            }
            case 1:
                out.assign(512, 0);
                return Quorvane_ContextMakeTemplate(context, call.a->data(), 370, out.data(), 512);
            default:
                out.assign(370, 0);
                return Quorvane_ContextExtractRecord(context, call.a->data(), 152, 200, out.data(), 370);
        }
    };
    std::vector<Call> calls;
    synthetic::Rng rng(5);
    for (int i = 0; i < 60; ++i) {
        const int kind = i % 20 == 7 ? 2 : i % 6 == 1 ? 1 : 0;
        const Bytes* a = kind == 2 ? (i % 40 == 7 ? &image1 : &image2)
                                   : &records[static_cast<size_t>(rng.Range(0, static_cast<int32_t>(records.size()) - 1))];
        const Bytes* b = &records[static_cast<size_t>(rng.Range(0, static_cast<int32_t>(records.size()) - 1))];
        calls.push_back({kind, a, b, {}});
    }
    QuorvaneContext* alone = Quorvane_NewContext();
    ASSERT_NE(alone, nullptr);
    for (Call& c : calls) ASSERT_EQ(run(alone, c, c.answer), STATUS_OK);
    Quorvane_FreeContext(alone);

    QuorvaneContext* shared = Quorvane_NewContext();
    ASSERT_NE(shared, nullptr);
    constexpr int kThreads = 3, kRounds = 12;
    struct Tally {
        size_t ok = 0, busy = 0, wrong = 0, other = 0;
    };
    Tally tallies[kThreads];
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            Bytes out;
            for (int round = 0; round < kRounds; ++round)
                for (size_t i = 0; i < calls.size(); ++i) {
                    const Call& c = calls[(i + static_cast<size_t>(t) * 17) % calls.size()];
                    const int32_t status = run(shared, c, out);
                    if (status == QUORVANE_STATUS_BUSY) ++tallies[t].busy;
                    else if (status != STATUS_OK) ++tallies[t].other;
                    else if (out != c.answer) ++tallies[t].wrong;
                    else ++tallies[t].ok;
                }
        });
    for (std::thread& t : threads) t.join();
    size_t ok = 0, busy = 0;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(tallies[t].other, 0u) << "thread " << t;
        EXPECT_EQ(tallies[t].wrong, 0u) << "thread " << t;
        ok += tallies[t].ok;
        busy += tallies[t].busy;
    }
    EXPECT_EQ(ok + busy, size_t{kThreads} * kRounds * calls.size());
    EXPECT_GT(ok, 0u);  // a busy call met one that ran
    ::testing::Test::RecordProperty("busy", static_cast<int>(busy));
    // The context is whole afterwards.
    Bytes out;
    for (const Call& c : calls) {
        ASSERT_EQ(run(shared, c, out), STATUS_OK);
        EXPECT_EQ(out, c.answer);
    }
    Quorvane_FreeContext(shared);
}

TEST(ExtGlobalThreads, GlobalFormsAndTheTwelveFromManyThreadsGiveTheResultsOfOne) {
    const Bytes& image = Impression(1, 1);
    const Bytes reference = TemplateOf(RecordOf(Impression(1, 2)));
    const Bytes other = TemplateOf(RecordOf(Impression(2, 1)));
    int32_t wantScore = -1, wantOther = -1;
    ASSERT_EQ(Quorvane_ScoreTemplates(reference.data(), 512, other.data(), 512, &wantOther), STATUS_OK);
    const Bytes record = RecordOf(image);
    ASSERT_EQ(Quorvane_ScoreTemplates(reference.data(), 512, record.data(), 370, &wantScore), STATUS_OK);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 6; ++k)
        threads.emplace_back([&, k] {
            for (int round = 0; round < 6; ++round) {
                uint8_t r[370];
                int32_t s = -1;
                if (k % 2 == 0) {
                    if (Quorvane_ExtractRecord(image.data(), 152, 200, r, 370) != STATUS_OK ||
                        std::memcmp(r, record.data(), 370) != 0)
                        ++wrong;
                    if (Quorvane_ScoreTemplates(reference.data(), 512, r, 370, &s) != STATUS_OK || s != wantScore)
                        ++wrong;
                } else {
                    if (Quorvane_ScoreTemplates(reference.data(), 512, other.data(), 512, &s) != STATUS_OK ||
                        s != wantOther)
                        ++wrong;
                    if (Quorvane_MatchTemplate(reference.data(), other.data(), 1) !=
                        (wantOther >= 130 ? STATUS_OK : STATUS_NOT_MATCHED))
                        ++wrong;
                }
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// ----------------------------------------------------------- virtual module

TEST(ExtVirtualModule, DeviceVariableValues) {
    struct Case {
        const char* text;
        int named;
        int32_t seed;
    };
    const Case cases[] = {
        {nullptr, 1, -1},          {"", 1, -1},          {"auto", 1, -1},
        {"virtual", 2, 1},         {"virtual:0", 2, 0},  {"virtual:42", 2, 42},
        {"virtual:2147483647", 2, 2147483647},           {"virtual:2147483648", 0, -1},
        {"virtual:", 0, -1},       {"virtual:-1", 0, -1}, {"virtual:1x", 0, -1},
        {"virtualx", 0, -1},       {"real", 0, -1},      {"VIRTUAL", 0, -1},
    };
    for (const Case& c : cases) {
        int32_t seed = -1;
        EXPECT_EQ(ParseDeviceVariable(c.text, seed), c.named) << (c.text ? c.text : "(unset)");
        if (c.named == 2) {
            EXPECT_EQ(seed, c.seed) << c.text;
        }
    }
}

TEST(ExtVirtualModule, EnrollsSyntheticFingerOneOfTheSeedAsTheToolsVirtualDeviceDoes) {
    constexpr int32_t kSeed = 3;
    // The same finger on the tool's machine, touching four times.
    Bytes expected(512);
    {
        sim::VirtualMachine machine;
        machine.module.source = sim::SyntheticFingerSource(synth::FingerSeed(kSeed, 1));
        machine.module.finger = sim::FingerScript::Touches(4, 12, 12);
        SetPlatform(&machine.platform);
        ASSERT_EQ(Quorvane_OpenDevice(), STATUS_OK);
        ASSERT_EQ(Quorvane_FpEnroll(expected.data()), STATUS_OK);
        Quorvane_CloseDevice();
        SetPlatform(nullptr);
    }
    ASSERT_EQ(Quorvane_UseVirtualModule(kSeed), STATUS_OK);
    ASSERT_EQ(Quorvane_OpenDevice(), STATUS_OK);
    Bytes got(512);
    ASSERT_EQ(Quorvane_FpEnroll(got.data()), STATUS_OK);
    EXPECT_EQ(got, expected);
    // The person keeps touching: a second enrollment and fresh captures work too.
    ASSERT_EQ(Quorvane_FpEnroll(got.data()), STATUS_OK);
    Block image(QUORVANE_IMAGE_CAPACITY);
    int32_t w = 0, h = 0;
    ASSERT_EQ(Quorvane_CaptureImageEx(image.data(), QUORVANE_IMAGE_CAPACITY, &w, &h), STATUS_OK);
    EXPECT_EQ(w, 152);
    EXPECT_EQ(h, 200);
    uint8_t record[370];
    ASSERT_EQ(Quorvane_ExtractRecord(image.data(), w, h, record, 370), STATUS_OK);
    int32_t score = 0;
    ASSERT_EQ(Quorvane_ScoreTemplates(expected.data(), 512, record, 370, &score), STATUS_OK);
    EXPECT_GE(score, 170);
    Block small(100);
    EXPECT_EQ(Quorvane_CaptureImageEx(small.data(), 100, &w, &h), STATUS_DEVICE_ERROR);
    EXPECT_TRUE(small.Untouched());

    // A new call starts a fresh machine; a negative seed goes back to the real one.
    ASSERT_EQ(Quorvane_UseVirtualModule(kSeed), STATUS_OK);
    ASSERT_EQ(Quorvane_OpenDevice(), STATUS_OK);
    ASSERT_EQ(Quorvane_FpEnroll(got.data()), STATUS_OK);
    EXPECT_EQ(got, expected);
    ASSERT_EQ(Quorvane_UseVirtualModule(-1), STATUS_OK);
    int32_t present = 7;
    EXPECT_EQ(Quorvane_DetectFinger(&present), STATUS_DEVICE_ERROR);
    EXPECT_EQ(present, 7);
    EXPECT_EQ(&CurrentPlatform(), &OsPlatform());
}

}  // namespace
}  // namespace quorvane
