// SPDX-License-Identifier: Apache-2.0
// Clean enrollments through Quorvane_FpEnroll at every image size the
// enrollment image buffer takes, events, payloads and records checked.
#include "enroll_fixture.h"

namespace quorvane::test {
namespace {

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

}  // namespace
}  // namespace quorvane::test
