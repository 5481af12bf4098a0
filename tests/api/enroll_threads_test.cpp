// SPDX-License-Identifier: Apache-2.0
// Enrollment and the library lock: the message handler calls the other
// exports from inside Quorvane_FpEnroll; other threads wait for it to end.
#include "enroll_fixture.h"

namespace quorvane::test {
namespace {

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

}  // namespace
}  // namespace quorvane::test
