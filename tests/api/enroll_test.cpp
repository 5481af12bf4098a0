// Enrollment through Quorvane_FpEnroll on the virtual module and the virtual
// clock (every detection costs one 40 ms reply poll, nothing really waits):
// event order and payloads, statuses, the image path into the records, the
// finger waits' timing, and mode 1 on every way out.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/enroll_driver.h"
#include "api/settings.h"
#include "core/byte_order.h"
#include "core/feature_record.h"
#include "extraction/image_path.h"
#include "image/preprocess.h"
#include "match/matcher.h"
#include "module/module.h"
#include "sim/synth/synthetic_finger.h"
#include "support/device_fixture.h"
#include "support/synthetic_records.h"
#include "template/consolidation.h"
#include "template/format/template_format.h"

namespace quorvane::test {
namespace {

using sim::Fault;
using sim::FaultKind;
using sim::FingerScript;

constexpr uint64_t kFingerSeed = 7;
constexpr size_t kTemplateSize = 512;
constexpr uint8_t kUntouched = 0x5A;
constexpr uint8_t kBlankGrey = 200;

// A clean enrollment: every impression gives a record.
constexpr const char* kCleanEvents = "2(1) 0 3 1 2(2) 0 3 1 2(3) 0 3";
constexpr const char* kCleanCommands = "M1 D M0 C U M1 D M1 D M0 C U M1 D M1 D M0 C U M1";

// What the message handler saw, copied at the time of the call.
struct Seen {
    int32_t event = -1;
    const void* payload = nullptr;
    int32_t attempt = 0;                 // EVENT_ATTEMPT: the number the payload held
    CapturedImageInfo info = {};         // EVENT_IMAGE
    std::vector<uint8_t> image;          // EVENT_IMAGE: the bytes it pointed to
};
std::vector<Seen> seen;

void QUORVANE_CALL RecordEvent(int32_t event, const void* data) {
    Seen s;
    s.event = event;
    s.payload = data;
    if (event == EVENT_ATTEMPT) s.attempt = *static_cast<const int32_t*>(data);
    if (event == EVENT_IMAGE) {
        s.info = *static_cast<const CapturedImageInfo*>(data);
        const size_t n = static_cast<size_t>(s.info.width) * static_cast<size_t>(s.info.height);
        s.image.assign(s.info.image, s.info.image + n);
    }
    seen.push_back(std::move(s));
}

// Sees the first event, then removes itself.
void QUORVANE_CALL RecordOnce(int32_t event, const void* data) {
    RecordEvent(event, data);
    Quorvane_InstallMessageHandler(nullptr);
}

// "2(1) 0 3 1 ...": event codes, the attempt number in brackets.
std::string Events() {
    std::string out;
    for (const Seen& s : seen) {
        if (!out.empty()) out += ' ';
        out += std::to_string(s.event);
        if (s.event == EVENT_ATTEMPT) out += "(" + std::to_string(s.attempt) + ")";
    }
    return out;
}

const synth::SyntheticFinger& Finger() {
    static const synth::SyntheticFinger finger(kFingerSeed);
    return finger;
}

// Another impression of Finger(), at the sensor size.
std::vector<uint8_t> SensorImpression(uint64_t impression) {
    return synth::RenderSensorImpression(Finger(), synth::ImpressionSeed(kFingerSeed, impression));
}

// The record of an image through the image path of image/image_path.h, in an
// area of its own.
bool RecordOf(const std::vector<uint8_t>& image, int32_t w, int32_t h, uint8_t* record) {
    auto area = std::make_unique<WorkArea>();
    return Succeeded(PrepareAndExtract(*area, image.data(), w, h, record));
}

// Calls the action right before detection number `at` (0-based) reaches the module.
class DetectTap final : public sim::ScsiTarget {
public:
    DetectTap(sim::VirtualModule& module, int64_t at, std::function<void()> action)
        : module_(module), at_(at), action_(std::move(action)) {}
    sim::ScsiAnswer Execute(const ScsiRequest& r) override {
        if (r.cdb[1] == 0x11 && r.data && ReadLe16(r.data + 4) == CMD_DETECT_FINGER && module_.detections == at_)
            action_();
        return module_.Execute(r);
    }

private:
    sim::VirtualModule& module_;
    int64_t at_;
    std::function<void()> action_;
};

class EnrollTest : public DeviceTest {
protected:
    // Images the module captured, in order; captures numbered in `blank`
    // (from 1) are uniform grey, on which extraction fails.
    std::vector<std::vector<uint8_t>> captured;
    std::set<size_t> blank;
    uint8_t templ[kTemplateSize];

    void SetUp() override {
        DeviceTest::SetUp();
        Quorvane_SetTimeout(5);
        Quorvane_InstallMessageHandler(RecordEvent);
        seen.clear();
        std::memset(templ, kUntouched, sizeof templ);
        // Impression n of Finger() at capture n, as SyntheticFingerSource
        // renders them, with the finger grown once for all tests.
        module.source = [this](uint8_t* pixels, int32_t w, int32_t h) {
            const size_t n = captured.size() + 1;
            const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
            if (blank.count(n)) {
                std::memset(pixels, kBlankGrey, size);
            } else {
                synth::ImpressionOptions options;
                options.scale = w == 152 && h == 200 ? 1.0 : synth::kWorkingScale;
                synth::RenderImpression(Finger(), synth::ImpressionSeed(kFingerSeed, n), pixels, w, h, options);
            }
            captured.emplace_back(pixels, pixels + size);
        };
        module.finger = FingerScript::Touches(4, 2, 3);
    }

    void TearDown() override {
        Quorvane_InstallMessageHandler(nullptr);
        Quorvane_SetTimeout(5);
        DeviceTest::TearDown();
    }

    // The commands the module received: M<mode>, D (a run of detections), C
    // capture, U upload.
    std::string Commands() const {
        std::string out;
        for (const auto& c : module.commands) {
            const uint32_t code = ReadLe16(c.data() + 4);
            std::string item;
            if (code == CMD_SET_MODE) {
                EXPECT_EQ(ReadLe16(c.data() + 6), 2u) << "the mode travels in two bytes";
                item = "M" + std::to_string(ReadLe16(c.data() + 8));
            } else if (code == CMD_DETECT_FINGER) {
                if (out.size() >= 1 && out.back() == 'D') continue;
                item = "D";
            } else if (code == CMD_CAPTURE) {
                item = "C";
            } else if (code == CMD_UPLOAD_IMAGE) {
                item = "U";
            } else {
                item = std::to_string(code);
            }
            if (!out.empty()) out += ' ';
            out += item;
        }
        return out;
    }

    // The template of the captures numbered in `which`, built from them as
    // enrollment should: the image path into records, then consolidation.
    std::vector<uint8_t> TemplateOf(std::vector<size_t> which, int32_t w, int32_t h) const {
        uint8_t records[3][kRecordSize];
        for (size_t i = 0; i < 3; ++i) {
            if (which[i] > captured.size() || !RecordOf(captured[which[i] - 1], w, h, records[i])) {
                ADD_FAILURE() << "capture " << which[i] << " gives no record";
                return {};
            }
        }
        auto area = std::make_unique<WorkArea>();
        std::vector<uint8_t> out(kTemplateSize);
        if (!Succeeded(ConsolidateEnrollment(*area, out.data(), records[0], records[1], records[2]))) {
            ADD_FAILURE() << "the three records do not consolidate";
            return {};
        }
        return out;
    }

    std::vector<uint8_t> Template() const { return std::vector<uint8_t>(templ, templ + kTemplateSize); }

    bool TemplateUntouched() const {
        for (uint8_t b : templ)
            if (b != kUntouched) return false;
        return true;
    }
};

// ---------------------------------------------------------------------------
// Clean enrollments at the sizes that fit the enrollment image buffer.

struct SizeCase {
    uint16_t width, height;
    bool resampled;  // the sensor size, worked at 212 x 279
};

class EnrollSizeTest : public EnrollTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(EnrollSizeTest, CleanEnrollment) {
    const SizeCase c = GetParam();
    OpenUsb();
    module.imageWidth = c.width;
    module.imageHeight = c.height;
    ASSERT_EQ(Quorvane_FpEnroll(templ), STATUS_OK);

    EXPECT_EQ(Events(), kCleanEvents);
    EXPECT_EQ(Commands(), kCleanCommands);
    ASSERT_EQ(captured.size(), 3u);
    size_t image = 0;
    for (const Seen& s : seen) {
        if (s.event == EVENT_ATTEMPT) {
            EXPECT_EQ(s.payload, &EnrollmentView().attemptCounter);
        } else if (s.event == EVENT_IMAGE) {
            EXPECT_EQ(s.payload, &EnrollmentView().capturedImage);
            EXPECT_EQ(s.info.width, c.width) << "the size the module sent, before resampling";
            EXPECT_EQ(s.info.height, c.height);
            EXPECT_EQ(s.info.image, EnrollmentView().enrollImage);
            EXPECT_EQ(s.image, captured[image]) << "the image exactly as the module sent it";
            ++image;
        } else {
            EXPECT_EQ(s.payload, nullptr);
        }
    }
    EXPECT_EQ(EnrollmentView().attemptCounter, 3);

    // The records come from the working image: resampled from the sensor
    // size, the image as it came otherwise.
    EXPECT_EQ(Template(), TemplateOf({1, 2, 3}, c.width, c.height));
    EXPECT_GT(Quorvane_GetQuality(templ), 0);
    const std::vector<uint8_t>& last = captured[2];
    if (c.resampled) {
        EXPECT_EQ(std::memcmp(EnrollmentView().resampleSource, last.data(), kResampleSourceSize), 0);
        std::vector<uint8_t> working(kEnrollImageBufferSize);
        ResampleImage(last.data(), working.data());
        EXPECT_EQ(std::memcmp(EnrollmentView().enrollImage, working.data(), working.size()), 0)
            << "the resampled image replaces the upload";
    } else {
        EXPECT_EQ(std::memcmp(EnrollmentView().enrollImage, last.data(), last.size()), 0) << "no resampling";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EnrollSizeTest,
                         ::testing::Values(SizeCase{152, 200, true}, SizeCase{192, 192, false},
                                           SizeCase{212, 279, false}),
                         [](const auto& param) {
                             return std::to_string(param.param.width) + "x" + std::to_string(param.param.height);
                         });

// ---------------------------------------------------------------------------
// Failed extractions: the slot is reused by the next impression.

TEST_F(EnrollTest, FailedExtractionsGoOnToTheNextAttempt) {
    constexpr const char* kFourRounds = "2(1) 0 3 1 2(2) 0 3 1 2(3) 0 3 1 2(4) 0 3 1";
    constexpr const char* kFourRoundsCommands =
        "M1 D M0 C U M1 D M1 D M0 C U M1 D M1 D M0 C U M1 D M1 D M0 C U M1 D M1";
    struct Case {
        const char* name;
        std::set<size_t> blank;
        uint16_t width, height;
        int32_t status;
        const char* events;
        const char* commands;
        std::vector<size_t> records;  // captures whose records make the template
        int32_t attemptAfter;
    } cases[] = {
        {"fails on 1 and 2", {1, 2}, 152, 200, STATUS_ENROLL_FAILED, kFourRounds, kFourRoundsCommands, {}, 5},
        {"fails on 2", {2}, 152, 200, STATUS_OK, "2(1) 0 3 1 2(2) 0 3 1 2(3) 0 3 1 2(4) 0 3",
         "M1 D M0 C U M1 D M1 D M0 C U M1 D M1 D M0 C U M1 D M1 D M0 C U M1", {1, 3, 4}, 4},
        {"fails on 1", {1}, 152, 200, STATUS_OK, "2(1) 0 3 1 2(2) 0 3 1 2(3) 0 3 1 2(4) 0 3",
         "M1 D M0 C U M1 D M1 D M0 C U M1 D M1 D M0 C U M1 D M1 D M0 C U M1", {2, 3, 4}, 4},
        // Sizes that fit the image buffer but not extraction fail every impression.
        {"16 x 16 is too small to extract", {}, 16, 16, STATUS_ENROLL_FAILED, kFourRounds, kFourRoundsCommands, {}, 5},
        {"59148 x 1 is too thin to extract", {}, 59148, 1, STATUS_ENROLL_FAILED, kFourRounds, kFourRoundsCommands, {},
         5},
    };
    OpenUsb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        captured.clear();
        module.ClearRecords();
        module.detections = 0;
        blank = c.blank;
        module.imageWidth = c.width;
        module.imageHeight = c.height;
        std::memset(templ, kUntouched, sizeof templ);
        EXPECT_EQ(Quorvane_FpEnroll(templ), c.status);
        EXPECT_EQ(Events(), c.events);
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_EQ(EnrollmentView().attemptCounter, c.attemptAfter);
        EXPECT_EQ(captured.size(), 4u);
        if (c.status == STATUS_OK)
            EXPECT_EQ(Template(), TemplateOf(c.records, c.width, c.height));
        else
            EXPECT_TRUE(TemplateUntouched());
    }
}

// ---------------------------------------------------------------------------
// Finger waits: each has its own start, taken right after its mode command;
// a wait fails at the first poll whose elapsed time is strictly above the
// timeout. One detection is one 40 ms poll, so 25 polls are exactly 1 s.

TEST_F(EnrollTest, FingerWaits) {
    struct Case {
        const char* name;
        int32_t timeout;
        FingerScript finger;
        int32_t status;
        const char* events;
        int64_t detections;
    } cases[] = {
        {"finger never placed: 125 polls are 5.00 s, the 126th is over", 5, FingerScript::Always(0), STATUS_TIMEOUT,
         "2(1) 0", 126},
        {"finger never lifted", 5, FingerScript::Always(1), STATUS_TIMEOUT, "2(1) 0 3 1", 1 + 126},
        {"placed after exactly 1.00 s: in time", 1, FingerScript().Absent(25).Present(1), STATUS_TIMEOUT,
         "2(1) 0 3 1", 26 + 26},
        {"still absent at 1.04 s", 1, FingerScript().Absent(26).Present(1), STATUS_TIMEOUT, "2(1) 0", 26},
        {"lifted after exactly 1.00 s: in time", 1, FingerScript().Present(26).Absent(1), STATUS_TIMEOUT,
         "2(1) 0 3 1 2(2) 0", 27 + 26},
        {"still on at 1.04 s", 1, FingerScript().Present(27).Absent(1), STATUS_TIMEOUT, "2(1) 0 3 1", 27},
        {"every wait 1.00 s: each has its own start", 1,
         FingerScript().Absent(25).Present(26).Absent(26).Present(26).Absent(26).Present(1), STATUS_OK, kCleanEvents,
         26 + 26 + 26 + 26 + 26},
    };
    OpenUsb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        module.ClearRecords();
        module.detections = 0;
        module.finger = c.finger;
        std::memset(templ, kUntouched, sizeof templ);
        ASSERT_EQ(Quorvane_SetTimeout(c.timeout), STATUS_OK);
        EXPECT_EQ(Quorvane_FpEnroll(templ), c.status);
        EXPECT_EQ(Events(), c.events);
        EXPECT_EQ(module.detections, c.detections);
        EXPECT_EQ(Commands().substr(Commands().size() - 2), "M1");
        EXPECT_EQ(TemplateUntouched(), c.status != STATUS_OK);
    }
}

TEST_F(EnrollTest, TheTimeoutIsReadAtEveryPoll) {
    struct Case {
        const char* name;
        int32_t timeout;
        int64_t changeAt;  // before this detection (0-based) the timeout becomes
        int32_t changeTo;
        int64_t detections;
    } cases[] = {
        {"lowered from 60 to 1 s after 2 s of waiting", 60, 50, 1, 51},
        {"raised from 1 to 3 s after 0.8 s of waiting", 1, 20, 3, 76},
    };
    OpenUsb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetectTap tap(module, c.changeAt, [&c] { Quorvane_SetTimeout(c.changeTo); });
        machine.SetDrive('F', DriveKind::Removable, &tap);
        seen.clear();
        module.detections = 0;
        module.finger = FingerScript::Always(0);
        ASSERT_EQ(Quorvane_SetTimeout(c.timeout), STATUS_OK);
        EXPECT_EQ(Quorvane_FpEnroll(templ), STATUS_TIMEOUT);
        EXPECT_EQ(module.detections, c.detections);
        machine.AddModule('F', module);
    }
}

// ---------------------------------------------------------------------------
// Failures that end the enrollment at once; nothing written, mode 1 last.

TEST_F(EnrollTest, DeviceFailuresEndTheEnrollment) {
    struct Case {
        const char* name;
        std::vector<Fault> faults;
        uint16_t width, height;
        const char* events;
        const char* commands;
    } cases[] = {
        {"detection answered with status 5", {Fault::Reply(CMD_DETECT_FINGER, FaultKind::Status, 5)}, 152, 200,
         "2(1) 0", "M1 D M1"},
        {"detection never answered", {Fault::Reply(CMD_DETECT_FINGER, FaultKind::NeverReady)}, 152, 200, "2(1) 0",
         "M1 D M1"},
        {"capture refused", {Fault::Reply(CMD_CAPTURE, FaultKind::Status, 3)}, 152, 200, "2(1) 0", "M1 D M0 C M1"},
        {"upload refused", {Fault::Reply(CMD_UPLOAD_IMAGE, FaultKind::Status, 3)}, 152, 200, "2(1) 0",
         "M1 D M0 C U M1"},
        {"image half lost", {Fault::At(sim::Stage::ImageHalf, 0, FaultKind::ScsiError, 0, 1)}, 152, 200, "2(1) 0",
         "M1 D M0 C U M1"},
        {"300 x 300 does not fit the image buffer", {}, 300, 300, "2(1) 0", "M1 D M0 C U M1"},
        {"213 x 279 is one column too many", {}, 213, 279, "2(1) 0", "M1 D M0 C U M1"},
    };
    OpenUsb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        captured.clear();
        module.ClearRecords();
        machine.calls.clear();
        module.detections = 0;
        module.faults = c.faults;
        module.imageWidth = c.width;
        module.imageHeight = c.height;
        module.finger = FingerScript::Always(1);
        std::memset(templ, kUntouched, sizeof templ);
        EXPECT_EQ(Quorvane_FpEnroll(templ), STATUS_DEVICE_ERROR);
        EXPECT_EQ(Events(), c.events);
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_TRUE(TemplateUntouched());
        if (c.faults.empty()) {
            EXPECT_TRUE(Requests(0x17).empty()) << "refused before any pixel is read";
        }
    }
}

TEST_F(EnrollTest, DetectionFailingInTheLiftWaitDropsTheRecord) {
    OpenUsb();
    DetectTap tap(module, 1, [this] { module.faults = {Fault::Reply(CMD_DETECT_FINGER, FaultKind::Status, 5)}; });
    machine.SetDrive('F', DriveKind::Removable, &tap);
    module.finger = FingerScript::Always(1);
    EXPECT_EQ(Quorvane_FpEnroll(templ), STATUS_DEVICE_ERROR);
    EXPECT_EQ(Events(), "2(1) 0 3 1");
    EXPECT_EQ(Commands(), "M1 D M0 C U M1 D M1");
    EXPECT_TRUE(TemplateUntouched());
}

TEST_F(EnrollTest, WithoutADevice) {
    // No open: the serial transport with no port, so every exchange fails.
    EXPECT_EQ(Quorvane_FpEnroll(templ), STATUS_DEVICE_ERROR);
    EXPECT_EQ(Events(), "2(1) 0");
    EXPECT_TRUE(TemplateUntouched());
    EXPECT_TRUE(module.commands.empty());
}

TEST_F(EnrollTest, NullTemplateStillSetsModeOne) {
    OpenUsb();
    EXPECT_EQ(Quorvane_FpEnroll(nullptr), STATUS_INVALID_PARAM);
    EXPECT_EQ(Events(), "");
    EXPECT_EQ(Commands(), "M1");
}

// ---------------------------------------------------------------------------
// The message handler.

TEST_F(EnrollTest, WithoutAHandlerTheRunIsTheSame) {
    OpenUsb();
    ASSERT_EQ(Quorvane_FpEnroll(templ), STATUS_OK);
    const std::vector<uint8_t> withHandler = Template();

    seen.clear();
    captured.clear();
    module.ClearRecords();
    module.detections = 0;
    Quorvane_InstallMessageHandler(nullptr);
    std::memset(templ, kUntouched, sizeof templ);
    ASSERT_EQ(Quorvane_FpEnroll(templ), STATUS_OK);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(Commands(), kCleanCommands);
    EXPECT_EQ(Template(), withHandler);
}

TEST_F(EnrollTest, AHandlerRemovedDuringTheRunGetsNoMoreEvents) {
    OpenUsb();
    Quorvane_InstallMessageHandler(RecordOnce);
    ASSERT_EQ(Quorvane_FpEnroll(templ), STATUS_OK);
    EXPECT_EQ(Events(), "2(1)") << "the handler is looked up again before each event";
}

// ---------------------------------------------------------------------------
// The handler runs inside Quorvane_FpEnroll, which holds the library lock, and
// may call the other exports on that thread; other threads wait for the
// enrollment to end and do not disturb it.

// What the handler's own calls returned: the event, the export's status and
// the value it gave (timeout, presence, image size, match status).
struct Reentry {
    int32_t event, status, value;
};
std::vector<Reentry> reentries;
uint8_t handlerImage[kEnrollImageBufferSize];
uint8_t handlerTemplates[2][512];

void QUORVANE_CALL CallOtherExports(int32_t event, const void* data) {
    RecordEvent(event, data);
    Reentry r{event, -1, -1};
    if (event == EVENT_ATTEMPT) {
        r.status = Quorvane_GetTimeout(&r.value);
    } else if (event == EVENT_PLACE_FINGER) {
        r.status = Quorvane_DetectFinger(&r.value);
    } else if (event == EVENT_IMAGE) {
        int32_t w = 0, h = 0;
        r.status = Quorvane_CaptureImage(handlerImage, &w, &h);
        r.value = w * h;
    } else {
        r.status = Quorvane_SetTimeout(4);
        r.value = Quorvane_MatchTemplate(handlerTemplates[0], handlerTemplates[1], 3);
    }
    reentries.push_back(r);
}

// Two templates of one synthetic finger's minutiae that match at level 3.
void MakeMatchingTemplates(uint8_t (&out)[2][512]) {
    const synthetic::MinutiaList finger = synthetic::Finger(41, 40);
    synthetic::ImpressionChange change;
    change.rotation = 5;
    change.dx = 12;
    change.jitter = 2;
    change.dropPercent = 10;
    auto area = std::make_unique<WorkArea>();
    TemplateEncoderWork& work = TemplateEncoderWorkOf(*area);
    ASSERT_EQ(AssembleTemplate(work, synthetic::Encode(finger).data(), out[0]), FeatureResult::kOk);
    ASSERT_EQ(AssembleTemplate(work, synthetic::Encode(synthetic::Impression(finger, 2, change)).data(), out[1]), FeatureResult::kOk);
}

class EnrollThreadsTest : public EnrollTest {};

TEST_F(EnrollThreadsTest, TheHandlerMayCallTheOtherExports) {
    MakeMatchingTemplates(handlerTemplates);
    OpenUsb();
    reentries.clear();
    Quorvane_InstallMessageHandler(CallOtherExports);
    ASSERT_EQ(Quorvane_FpEnroll(templ), STATUS_OK);

    EXPECT_EQ(Events(), kCleanEvents);
    // Each attempt's handler detects once before the placement wait (its D
    // joins the lift wait's run) and captures once after the enrollment's
    // own upload.
    EXPECT_EQ(Commands(), "D M1 D M0 C U C U M1 D M1 D M0 C U C U M1 D M1 D M0 C U C U M1");
    ASSERT_EQ(captured.size(), 6u);
    ASSERT_EQ(reentries.size(), seen.size());
    size_t images = 0;
    for (size_t i = 0; i < reentries.size(); ++i) {
        const Reentry& r = reentries[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(r.status, STATUS_OK);
        if (r.event == EVENT_ATTEMPT) {
            EXPECT_EQ(r.value, i == 0 ? 5 : 4) << "the lift wait's handler set 4";
        } else if (r.event == EVENT_PLACE_FINGER) {
            EXPECT_EQ(r.value, 0) << "the finger is not on yet";
        } else if (r.event == EVENT_IMAGE) {
            EXPECT_EQ(r.value, 152 * 200);
            EXPECT_EQ(seen[i].image, captured[2 * images]) << "the enrollment's upload, not the handler's";
            ++images;
        } else {
            EXPECT_EQ(r.value, STATUS_OK) << "the match";
        }
    }
    EXPECT_EQ(images, 3u);
    EXPECT_EQ(std::vector<uint8_t>(handlerImage, handlerImage + 152 * 200), captured[5]);
    EXPECT_EQ(Template(), TemplateOf({1, 3, 5}, 152, 200)) << "the handler's captures and match change nothing";
    int32_t seconds = 0;
    EXPECT_EQ(Quorvane_GetTimeout(&seconds), STATUS_OK);
    EXPECT_EQ(seconds, 4);
}

TEST_F(EnrollThreadsTest, OtherThreadsWaitForTheEnrollment) {
    uint8_t pair[2][512];
    MakeMatchingTemplates(pair);
    OpenUsb();
    ASSERT_EQ(Quorvane_FpEnroll(templ), STATUS_OK);
    const std::vector<uint8_t> alone = Template();

    // Seven threads compare templates and read the timeout before, during and
    // after a second enrollment of the same impressions.
    seen.clear();
    captured.clear();
    module.ClearRecords();
    module.detections = 0;
    std::memset(templ, kUntouched, sizeof templ);
    std::atomic<int> running{0}, wrong{0}, calls{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> others;
    for (int t = 0; t < 7; ++t)
        others.emplace_back([&] {
            ++running;
            for (int after = 0; after < 20; after += done.load() ? 1 : 0) {
                int32_t seconds = 0;
                if (Quorvane_MatchTemplate(pair[0], pair[1], 3) != STATUS_OK) ++wrong;
                if (Quorvane_GetTimeout(&seconds) != STATUS_OK || seconds != 5) ++wrong;
                ++calls;
            }
        });
    while (running.load() < 7) std::this_thread::yield();
    const int32_t status = Quorvane_FpEnroll(templ);
    done = true;
    for (std::thread& t : others) t.join();

    ASSERT_EQ(status, STATUS_OK);
    EXPECT_EQ(Template(), alone);
    EXPECT_EQ(Events(), kCleanEvents);
    EXPECT_EQ(Commands(), kCleanCommands);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GE(calls.load(), 7 * 20);
}

// ---------------------------------------------------------------------------
// The synthetic finger: the default source of the virtual module, and a
// template that recognises the finger.

TEST(SyntheticFingerSource, EveryCaptureIsTheNextImpression) {
    sim::VirtualModule fresh;
    const synth::SyntheticFinger finger(sim::kDefaultFingerSeed);
    std::vector<uint8_t> image(152 * 200);
    for (uint64_t n = 1; n <= 2; ++n) {
        fresh.source(image.data(), 152, 200);
        EXPECT_EQ(image, synth::RenderSensorImpression(finger, synth::ImpressionSeed(sim::kDefaultFingerSeed, n)))
            << "impression " << n;
    }
}

TEST_F(EnrollTest, TheTemplateRecognisesTheFinger) {
    OpenUsb();
    ASSERT_EQ(Quorvane_FpEnroll(templ), STATUS_OK);
    uint8_t other[kRecordSize];
    ASSERT_TRUE(RecordOf(SensorImpression(20), 152, 200, other));
    auto area = std::make_unique<WorkArea>();
    int32_t score = 0;
    MatchRecords(*area, templ, other, &score);
    EXPECT_GT(score, 170) << "another impression of the finger";
    EXPECT_EQ(Quorvane_MatchTemplate(templ, other, 3), STATUS_OK);

    const synth::SyntheticFinger stranger(kFingerSeed + 1);
    uint8_t strange[kRecordSize];
    const std::vector<uint8_t> image =
        synth::RenderSensorImpression(stranger, synth::ImpressionSeed(kFingerSeed + 1, 1));
    ASSERT_TRUE(RecordOf(image, 152, 200, strange));
    EXPECT_EQ(Quorvane_MatchTemplate(templ, strange, 3), STATUS_NOT_MATCHED) << "another finger";
}

}  // namespace
}  // namespace quorvane::test
