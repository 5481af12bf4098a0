// SPDX-License-Identifier: Apache-2.0
// The device-free exports and the argument checks of every export.
#include <gtest/gtest.h>

#include <cstring>

#include "core/template_header.h"
#include "quorvane/quorvane.h"

namespace quorvane {
namespace {

// Checks the exports that can answer without an open device, by calling them directly and
// comparing statuses and output bytes. The timeout is a setting shared by later calls, so the
// first test ends by putting 5 back. The quality and match tests build small templates by hand and
// vary the header bytes and the count in byte 3. The device test closes the device first, so that
// its last detection has nothing open to talk to.
TEST(Timeout, RangeOneToSixtyAndRejectedValuesLeaveItUnchanged) {
    ASSERT_EQ(Quorvane_SetTimeout(5), STATUS_OK);
    for (int32_t bad : {0, 61, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(Quorvane_SetTimeout(bad), STATUS_INVALID_PARAM) << bad;
        // Zero is itself a refused value, so a read that reported success without writing would
        // fail the comparison with 5.
        int32_t t = 0;
        ASSERT_EQ(Quorvane_GetTimeout(&t), STATUS_OK);
        EXPECT_EQ(t, 5);
    }
    EXPECT_EQ(Quorvane_SetTimeout(60), STATUS_OK);
    EXPECT_EQ(Quorvane_SetTimeout(1), STATUS_OK);
    EXPECT_EQ(Quorvane_GetTimeout(nullptr), STATUS_INVALID_PARAM);
    Quorvane_SetTimeout(5);
}

TEST(Quality, TableByCount) {
    const int expected[61] = {0,  0,  0,  0,  6,  8,  11, 13, 15, 18, 20, 22, 24, 27, 29, 31,
                              33, 36, 38, 40, 43, 45, 47, 49, 52, 54, 56, 59, 61, 63, 65, 68,
                              70, 73, 75, 77, 79, 82, 84, 86, 88, 91, 93, 95, 98};
    uint8_t t[4] = {0x33, 0x30, 0x31, 0};
    // Runs through each value of the count byte: 0 to 44 come from the table, 45 to 60 give 100,
    // and 61 upwards gives 0. So 44 gives 98, 45 gives 100 and 61 drops to 0.
    for (int n = 0; n <= 255; ++n) {
        t[3] = static_cast<uint8_t>(n);
        const int want = n <= 44 ? expected[n] : n <= 60 ? 100 : 0;
        EXPECT_EQ(Quorvane_GetQuality(t), want) << n;
    }
}

TEST(Quality, HeaderChecks) {
    struct Case {
        uint8_t b0, b1, b2;
        int expected;
    } cases[] = {{0x33, 0x30, 0x30, 100}, {0x33, 0x30, 0x31, 100}, {0x33, 0x30, 0x32, 0},
                 {0x33, 0x31, 0x31, 0},   {0x34, 0x30, 0x31, 0},   {0x30, 0x33, 0x31, 0}};
    for (const Case& c : cases) {
        const uint8_t t[4] = {c.b0, c.b1, c.b2, 50};
        EXPECT_EQ(Quorvane_GetQuality(t), c.expected);
    }
    EXPECT_EQ(Quorvane_GetQuality(nullptr), 0);
}

TEST(Version, SixtyFourBytesWithTwentySixZeros) {
    char buffer[70];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(Quorvane_GetSDKVersion(buffer), STATUS_OK);
    EXPECT_EQ(std::string(buffer), "QuorvaneSDK_Win_x86_V2.0.0_Build180629");
    // The text takes 38 bytes, so bytes 38 to 63 are the 26 zeros. Byte 64 must keep its fill,
    // which shows that the field ends at 64.
    for (int i = 38; i < 64; ++i) EXPECT_EQ(buffer[i], 0) << i;
    EXPECT_EQ(buffer[64], 'x');
    EXPECT_EQ(Quorvane_GetSDKVersion(nullptr), STATUS_INVALID_PARAM);
}

TEST(MatchTemplate, LevelAndHeaderAreCheckedFirst) {
    uint8_t a[512] = {0x33, 0x30, 0x31, 0};
    uint8_t b[512] = {0x33, 0x30, 0x30, 0};
    for (int32_t level : {0, 6, -1, INT32_MIN, INT32_MAX})
        EXPECT_EQ(Quorvane_MatchTemplate(a, b, level), STATUS_INVALID_PARAM) << level;
    EXPECT_EQ(Quorvane_MatchTemplate(nullptr, b, 1), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_MatchTemplate(a, nullptr, 1), STATUS_INVALID_PARAM);
    b[2] = 0x32;
    EXPECT_EQ(Quorvane_MatchTemplate(a, b, 3), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_MatchTemplate(b, a, 3), STATUS_INVALID_PARAM);
    // With '0' back in byte 2 both headers pass, so the call gets as far as scoring and answers
    // with a match result.
    b[2] = 0x30;
    EXPECT_EQ(Quorvane_MatchTemplate(a, b, 3), STATUS_NOT_MATCHED) << "undecodable records score 0";
}

TEST(DeviceExports, ArgumentChecksComeBeforeTheDevice) {
    int32_t present = 9, w = -1, h = -1;
    uint8_t buffer[8];
    EXPECT_EQ(Quorvane_DetectFinger(nullptr), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_CaptureImage(nullptr, &w, &h), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_CaptureImage(buffer, nullptr, &h), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_CaptureImage(buffer, &w, nullptr), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_GetDeviceInfo(nullptr), STATUS_INVALID_PARAM);
    EXPECT_EQ(Quorvane_FpEnroll(nullptr), STATUS_INVALID_PARAM);
    // Closing succeeds with nothing open, so it can be repeated.
    EXPECT_EQ(Quorvane_CloseDevice(), STATUS_OK);
    EXPECT_EQ(Quorvane_CloseDevice(), STATUS_OK);
    EXPECT_EQ(Quorvane_DetectFinger(&present), STATUS_DEVICE_ERROR);
    // A failed detection leaves the caller's variable as it was.
    EXPECT_EQ(present, 9);
    EXPECT_EQ(Quorvane_InstallMessageHandler(nullptr), STATUS_OK);
}

}  // namespace
}  // namespace quorvane
