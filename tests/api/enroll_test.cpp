// SPDX-License-Identifier: Apache-2.0
// Enrollment through Quorvane_FpEnroll on the virtual module and the virtual
// clock (every detection costs one 40 ms reply poll, nothing really waits):
// event order and payloads, statuses, the image path into the records, the
// finger waits' timing, and mode 1 on every way out.
#include "enroll_fixture.h"

namespace quorvane::test {
namespace {

// ---------------------------------------------------------------------------
// Failed extractions: the slot is reused by the next impression.

TEST_F(EnrollTest, FailedExtractionsGoOnToTheNextAttempt) {
    // Each of the four rounds ends with event 1, the last one too, because a run without its three
    // records still waits for the finger to lift. A successful run stops at the image event that
    // gives the third record, so its lists end in "0 3".
    constexpr const char* kFourRounds = "2(1) 0 3 1 2(2) 0 3 1 2(3) 0 3 1 2(4) 0 3 1";
    constexpr const char* kFourRoundsCommands =
        "M1 D M0 C U M1 D M1 D M0 C U M1 D M1 D M0 C U M1 D M1 D M0 C U M1 D M1";
    struct Case {
        const char* name;
        // Capture numbers counted from 1 that the source paints uniform grey. With {1, 2} only
        // captures 3 and 4 can give records, one short of the three a template needs; with one
        // blank, the fourth attempt makes up for it.
        std::set<size_t> blank;
        uint16_t width, height;
        int32_t status;
        const char* events;
        const char* commands;
        std::vector<size_t> records;  // captures whose records make the template
        // The counter stays at the attempt that completed the third record (4 here), and goes one
        // past the last attempt (5) when all four are used up without success.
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
        // The fixture's source numbers a capture as captured.size() + 1. Without this reset the
        // next case would start at capture 5, so its blank and records numbers would point at the
        // wrong images.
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
        // TemplateOf reads three entries of its list, so the failing cases, whose records list is
        // empty, must not reach it.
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
        // Detections summed over all waits of the run. For "lifted after exactly 1.00 s" the first
        // detection finds the finger, 25 more see it still on (1.00 s, not over), and the 27th
        // sees it gone; the second placement wait then fails on its 26th poll, at 1.04 s, which
        // gives 27 + 26.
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
        // The captured list is not cleared here, so impression numbers run on through the cases:
        // four captures come before the last case, which enrolls impressions 5, 6 and 7. That is
        // harmless because only the status is checked, not the template's content.
        module.ClearRecords();
        module.detections = 0;
        module.finger = c.finger;
        std::memset(templ, kUntouched, sizeof templ);
        ASSERT_EQ(Quorvane_SetTimeout(c.timeout), STATUS_OK);
        EXPECT_EQ(Quorvane_FpEnroll(templ), c.status);
        EXPECT_EQ(Events(), c.events);
        EXPECT_EQ(module.detections, c.detections);
        EXPECT_EQ(Commands().substr(Commands().size() - 2), "M1");
        // Compares two truths at once: the template buffer is written exactly when the run returns
        // STATUS_OK.
        EXPECT_EQ(TemplateUntouched(), c.status != STATUS_OK);
    }
}

TEST_F(EnrollTest, TheTimeoutIsReadAtEveryPoll) {
    struct Case {
        const char* name;
        int32_t timeout;
        // Detection 50 counted from 0 comes after 50 polls, or 2.00 s. With the limit lowered to 1
        // s that very poll, at 2.04 s, is over, hence 51 detections; a limit read once at the
        // start would give 1501. Raised to 3 s, 75 polls are still in time and the 76th is over,
        // where the old limit would have ended the wait at 26.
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
        // Puts the module itself back on the drive before tap, which lives only for this pass of
        // the loop, is destroyed.
        machine.AddModule('F', module);
    }
}

// ---------------------------------------------------------------------------
// Failures that end the enrollment at once; nothing written, mode 1 last.

TEST_F(EnrollTest, DeviceFailuresEndTheEnrollment) {
    struct Case {
        const char* name;
        std::vector<Fault> faults;
        // The pixel count decides whether an image fits: 212 x 279 = 59148 does, 213 x 279 = 59427
        // does not.
        uint16_t width, height;
        const char* events;
        // The list stops at the step that failed, followed by the closing M1. A refused capture
        // therefore shows no U, while an oversized image does, since its size is refused only
        // after the upload command.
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
        // With the finger on from the first poll, the placement wait ends at once and the fault
        // strikes in attempt 1. A run that wrongly carried on would meet a finger that never lifts
        // and return STATUS_TIMEOUT instead of the device error.
        module.finger = FingerScript::Always(1);
        std::memset(templ, kUntouched, sizeof templ);
        EXPECT_EQ(Quorvane_FpEnroll(templ), STATUS_DEVICE_ERROR);
        EXPECT_EQ(Events(), c.events);
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_TRUE(TemplateUntouched());
        // Only the two size cases carry no fault.
        if (c.faults.empty()) {
            EXPECT_TRUE(Requests(0x17).empty()) << "refused before any pixel is read";
        }
    }
}

TEST_F(EnrollTest, DetectionFailingInTheLiftWaitDropsTheRecord) {
    OpenUsb();
    // Detection 0 ends the placement wait and detection 1 is the first poll of the lift wait. The
    // fault is set just before detection 1, because set from the start it would already hit the
    // placement wait.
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
    // The attempt and placement events go out before the failure ends the run, even though no
    // command reaches the module.
    EXPECT_EQ(Events(), "2(1) 0");
    EXPECT_TRUE(TemplateUntouched());
    EXPECT_TRUE(module.commands.empty());
}

TEST_F(EnrollTest, NullTemplateStillSetsModeOne) {
    OpenUsb();
    // The null pointer is refused before the first attempt, so no event is sent, but the way out
    // still sets mode 1.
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
    // Restarts the impressions at number 1, so both runs enroll the same three images and their
    // templates can be compared byte for byte.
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
    // RecordOnce uninstalls itself while handling the first attempt event. The run must still
    // finish with STATUS_OK, as it does with no handler at all.
    Quorvane_InstallMessageHandler(RecordOnce);
    ASSERT_EQ(Quorvane_FpEnroll(templ), STATUS_OK);
    EXPECT_EQ(Events(), "2(1)") << "the handler is looked up again before each event";
}

// ---------------------------------------------------------------------------
// The synthetic finger: the default source of the virtual module, and a
// template that recognises the finger.

TEST(SyntheticFingerSource, EveryCaptureIsTheNextImpression) {
    sim::VirtualModule fresh;
    const synth::SyntheticFinger finger(sim::kDefaultFingerSeed);
    std::vector<uint8_t> image(152 * 200);
    for (uint64_t n = 1; n <= 2; ++n) {
        // The source keeps its own count: each call moves on to the next impression, starting at
        // 1, with no command sent to the module.
        fresh.source(image.data(), 152, 200);
        EXPECT_EQ(image, synth::RenderSensorImpression(finger, synth::ImpressionSeed(sim::kDefaultFingerSeed, n)))
            << "impression " << n;
    }
}

TEST_F(EnrollTest, TheTemplateRecognisesTheFinger) {
    OpenUsb();
    ASSERT_EQ(Quorvane_FpEnroll(templ), STATUS_OK);
    uint8_t other[kRecordSize];
    // Impression 20 is not among the three enrolled (1 to 3), so the match cannot succeed merely
    // by comparing an image with itself.
    ASSERT_TRUE(RecordOf(SensorImpression(20), 152, 200, other));
    auto area = std::make_unique<WorkArea>();
    // The result of MatchRecords is not looked at; a score left at 0 fails the check below.
    int32_t score = 0;
    MatchRecords(*area, templ, other, &score);
    EXPECT_GT(score, 170) << "another impression of the finger";
    EXPECT_EQ(Quorvane_MatchTemplate(templ, other, 3), STATUS_OK);

    const synth::SyntheticFinger stranger(kFingerSeed + 1);
    uint8_t strange[kRecordSize];
    const std::vector<uint8_t> image =
        synth::RenderSensorImpression(stranger, synth::ImpressionSeed(kFingerSeed + 1, 1));
    // Extraction has to succeed first, so that the mismatch below comes from comparing two usable
    // records and not from an image without one.
    ASSERT_TRUE(RecordOf(image, 152, 200, strange));
    EXPECT_EQ(Quorvane_MatchTemplate(templ, strange, 3), STATUS_NOT_MATCHED) << "another finger";
}

}  // namespace
}  // namespace quorvane::test
