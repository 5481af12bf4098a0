// SPDX-License-Identifier: Apache-2.0
// The functions of quorvane_ext.h: argument checks with exact-size buffers,
// statuses, versions and the virtual module (records, templates and scores:
// ext_records_test.cpp; contexts: ext_context_test.cpp; one-to-many:
// ext_score_gallery_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/ext_fixture.h"
#include "api/virtual_device.h"
#include "quorvane/quorvane_ext.h"
#include "sim/virtual_machine.h"
#include "support/synthetic_records.h"
#include "template/consolidation.h"

namespace quorvane {
namespace {

using namespace ext_test;

// ------------------------------------------------------------------ library

TEST(ExtStatusText, EveryStatusHasItsOwnTextAndOthersAreUnknown) {
    // The list must grow with every new status, since the loop below only sees what is named here.
    // The statuses inside the condition are left out on Windows builds.
    const int32_t known[] = {STATUS_OK, STATUS_DEVICE_ERROR, STATUS_TIMEOUT, STATUS_ENROLL_FAILED,
                             STATUS_INVALID_PARAM, STATUS_NOT_MATCHED, QUORVANE_STATUS_NO_FEATURES,
                             QUORVANE_STATUS_NO_MEMORY, QUORVANE_STATUS_BUSY
#if !defined(_WIN32)
                             ,
                             QUORVANE_STATUS_NOT_FOUND, QUORVANE_STATUS_EXISTS, QUORVANE_STATUS_NOT_GALLERY,
                             QUORVANE_STATUS_READ_ONLY, QUORVANE_STATUS_DISK_FULL, QUORVANE_STATUS_FILE_ERROR
#endif
    };
    // Kept as a std::string, so the comparisons below look at the characters and not at the
    // addresses of the texts.
    const std::string unknown = Quorvane_StatusText(5);
    EXPECT_EQ(unknown, "unknown status");
    std::vector<std::string> texts;
    for (int32_t s : known) {
        const char* text = Quorvane_StatusText(s);
        ASSERT_NE(text, nullptr);
        EXPECT_NE(text, unknown) << s;
        // Compares each text with all the earlier ones, so two statuses sharing a text fail at the
        // later of the two.
        for (const std::string& other : texts) EXPECT_NE(text, other) << s;
        texts.push_back(text);
    }
    for (int32_t s : {-1, 16, 100, INT32_MIN, INT32_MAX}) EXPECT_EQ(Quorvane_StatusText(s), unknown) << s;
}

// Ties three sources together: the numbers the library returns, the header's macros and the
// project's version string. Each output pointer is required, so a null in any one position refuses
// the call.
TEST(ExtVersion, NumbersAreThoseOfTheHeaderAndTheProject) {
    int32_t major = -1, minor = -1, patch = -1;
    ASSERT_EQ(Quorvane_GetVersion(&major, &minor, &patch), STATUS_OK);
    EXPECT_EQ(major, QUORVANE_VERSION_MAJOR);
    EXPECT_EQ(minor, QUORVANE_VERSION_MINOR);
    EXPECT_EQ(patch, QUORVANE_VERSION_PATCH);
    // The numbers joined with dots must equal the project's version string, so raising the version
    // in one place and not the other fails here.
    EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch),
              QUORVANE_PROJECT_VERSION);
    EXPECT_EQ(Quorvane_GetVersion(nullptr, &minor, &patch), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GetVersion(&major, nullptr, &patch), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GetVersion(&major, &minor, nullptr), STATUS_INVALID_PARAM);
}

// Uses the fixed field of Quorvane_GetSDKVersion as the reference for the form that takes a
// capacity. The capacities lie on both sides of the two limits, 39 and 64.
TEST(ExtVersion, StringIntoBuffersOfEverySize) {
    char field[QUORVANE_VERSION_SIZE];
    ASSERT_EQ(Quorvane_GetSDKVersion(field), STATUS_OK);
    for (int32_t capacity : {0, 1, 38, 39, 40, 63, 64, 65, 100}) {
        Block b(static_cast<size_t>(capacity));
        const int32_t status = Quorvane_GetSDKVersionEx(reinterpret_cast<char*>(b.data()), capacity);
        // The version text has 38 characters and needs a terminating zero, so 39 is the smallest
        // capacity accepted. Anything less is refused whole, with no shortened text left in the
        // buffer.
        if (capacity < 39) {
            EXPECT_EQ(status, STATUS_INVALID_PARAM) << capacity;
            EXPECT_TRUE(b.Untouched()) << capacity;
            continue;
        }
        ASSERT_EQ(status, STATUS_OK) << capacity;
        // At most 64 bytes are written, and fewer if the buffer is smaller. Capacity 40 receives
        // the first 40 bytes of the field, while capacity 100 receives 64 and keeps its last 36
        // bytes untouched.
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
    // Changing only the third header byte gives a template of the right size that must be refused
    // for its header alone.
    badHeader[2] = '2';
    Block bad = Holding(badHeader);
    QuorvaneContext* context = Quorvane_NewContext();
    ASSERT_NE(context, nullptr);

    // One refused call. The output block is made with exactly outSize bytes, and an outSize of 0
    // makes the loop pass a null pointer. The name in what is printed when the case fails.
    struct Case {
        const char* what;
        size_t outSize;
        std::function<int32_t(uint8_t* out)> call;
    };
    const int32_t w = synth::kSensorWidth, h = synth::kSensorHeight;
    // Cases are grouped by function, and each is refused for its arguments before any output is
    // written. Some would slip past a simpler check: -152 by -200 has the positive product 30400,
    // and 5000 by 6 has only 30000 pixels. The template case of size 371 reads from the 512-byte
    // block, so it is the stated size that is wrong and not the memory behind it.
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
        // The lambdas that ignore their parameter pass null themselves; the others receive the
        // block, or null when it is empty.
        EXPECT_EQ(c.call(c.outSize ? out.data() : nullptr), STATUS_INVALID_PARAM) << c.what;
        EXPECT_TRUE(out.Untouched()) << c.what;
    }
    // The context stays alive until the loop ends because some of the lambdas pass it on.
    Quorvane_FreeContext(context);
    // Freeing a null context must be accepted.
    Quorvane_FreeContext(nullptr);
}


// ----------------------------------------------------------- virtual module

TEST(ExtVirtualModule, DeviceVariableValues) {
    // The expected result for one text: named is 0 for text that is not recognised, 1 for an
    // unset, empty or "auto" variable, and 2 for the virtual module. The seed matters only with 2.
    struct Case {
        const char* text;
        int named;
        int32_t seed;
    };
    // A plain "virtual" means seed 1. After the colon only a whole non-negative number that fits
    // in int32_t counts: 2147483647 is accepted and 2147483648 is not, nor are an empty number, a
    // minus sign or trailing letters. The names are case-sensitive.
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
        // For other results the seed passed in is not examined, so this test sets no rule for what
        // the parser leaves there.
        if (c.named == 2) {
            EXPECT_EQ(seed, c.seed) << c.text;
        }
    }
}

// Enrolls the same finger twice, first on a machine built here and then through
// Quorvane_UseVirtualModule, and demands the same 512 bytes. It then goes on using the virtual
// module, restarts it, and finally returns to the operating system's platform so that later tests
// do not find a virtual one.
TEST(ExtVirtualModule, EnrollsSyntheticFingerOneOfTheSeedAsTheToolsVirtualDeviceDoes) {
    constexpr int32_t kSeed = 3;
    // The same finger on the tool's machine, touching four times.
    Bytes expected(512);
    {
        // The machine lives only in this block, and SetPlatform below receives a pointer into it.
        sim::VirtualMachine machine;
        machine.module.source = sim::SyntheticFingerSource(synth::FingerSeed(kSeed, 1));
        machine.module.finger = sim::FingerScript::Touches(4, 12, 12);
        SetPlatform(&machine.platform);
        ASSERT_EQ(Quorvane_OpenDevice(), STATUS_OK);
        ASSERT_EQ(Quorvane_FpEnroll(expected.data()), STATUS_OK);
        // The device is closed while its machine is still the current platform, and the platform
        // is reset before the block ends. In another order the library could be left pointing at a
        // destroyed machine.
        Quorvane_CloseDevice();
        SetPlatform(nullptr);
    }
    ASSERT_EQ(Quorvane_UseVirtualModule(kSeed), STATUS_OK);
    ASSERT_EQ(Quorvane_OpenDevice(), STATUS_OK);
    Bytes got(512);
    ASSERT_EQ(Quorvane_FpEnroll(got.data()), STATUS_OK);
    // Byte equality works as a check because both the finger and its touches follow from the seed,
    // with nothing random between runs.
    EXPECT_EQ(got, expected);
    // The person keeps touching: a second enrollment and fresh captures work too.
    ASSERT_EQ(Quorvane_FpEnroll(got.data()), STATUS_OK);
    Block image(QUORVANE_IMAGE_CAPACITY);
    int32_t w = 0, h = 0;
    ASSERT_EQ(Quorvane_CaptureImageEx(image.data(), QUORVANE_IMAGE_CAPACITY, &w, &h), STATUS_OK);
    EXPECT_EQ(w, 152);
    EXPECT_EQ(h, 200);
    uint8_t record[370];
    // The capture goes through extraction and scoring, so the image is shown to be usable and not
    // merely of the right size.
    ASSERT_EQ(Quorvane_ExtractRecord(image.data(), w, h, record, 370), STATUS_OK);
    int32_t score = 0;
    ASSERT_EQ(Quorvane_ScoreTemplates(expected.data(), 512, record, 370, &score), STATUS_OK);
    // The template comes from the machine built above and the record from the virtual module, so a
    // high score shows that both present the same finger.
    EXPECT_GE(score, 170);
    Block small(100);
    // An image of 152 by 200 needs 30400 bytes. A buffer of 100 is answered with a device error,
    // not with an invalid parameter, and receives no part of the image.
    EXPECT_EQ(Quorvane_CaptureImageEx(small.data(), 100, &w, &h), STATUS_DEVICE_ERROR);
    EXPECT_TRUE(small.Untouched());

    // A new call starts a fresh machine; a negative seed goes back to the real one.
    ASSERT_EQ(Quorvane_UseVirtualModule(kSeed), STATUS_OK);
    ASSERT_EQ(Quorvane_OpenDevice(), STATUS_OK);
    ASSERT_EQ(Quorvane_FpEnroll(got.data()), STATUS_OK);
    // The first enrollment after the restart equals the very first one, so the touches begin again
    // from the start and do not carry on from the captures above.
    EXPECT_EQ(got, expected);
    ASSERT_EQ(Quorvane_UseVirtualModule(-1), STATUS_OK);
    int32_t present = 7;
    // The device opened on the virtual module does not carry over: after the switch nothing is
    // open, and the output keeps its 7.
    EXPECT_EQ(Quorvane_DetectFinger(&present), STATUS_DEVICE_ERROR);
    EXPECT_EQ(present, 7);
    // Compares addresses, so it must be the operating system's platform object itself that is
    // current again.
    EXPECT_EQ(&CurrentPlatform(), &OsPlatform());
}

}  // namespace
}  // namespace quorvane
