// SPDX-License-Identifier: Apache-2.0
// Every fault the virtual module can inject, at every place it can strike,
// against every device export and enrollment over both transports: the
// status each must give, its outputs written only on success (and nothing
// past the caller's buffers either way), and all of it on the virtual clock.
//
// A fault changes the outcome exactly when the export's traffic passes where
// it strikes and it breaks what the library relies on there. The rows below
// are generated from that rule; tests/device/device_usb_test.cpp holds the cases
// that depend on particular values (sizes, lengths, capacities).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/device_fixture.h"
#include "module/module.h"
#include "quorvane/quorvane_ext.h"

namespace quorvane::test {
namespace {

using sim::Fault;
using sim::FaultKind;
using sim::Stage;

enum class Export { Open, Detect, Capture, CaptureEx, Info, InfoEx, Enroll };
enum class Transport { Usb, Serial };

struct Case {
    Export call;
    Transport transport;
    Fault fault;
};

// The information block of the virtual module (its default) has this many bytes.
size_t InfoSize() { return sim::VirtualModule().info.size(); }

std::vector<uint16_t> CommandsOf(Export e) {
    switch (e) {
        case Export::Open: return {CMD_PROBE};
        case Export::Detect: return {CMD_DETECT_FINGER};
        case Export::Capture:
        case Export::CaptureEx: return {CMD_CAPTURE, CMD_UPLOAD_IMAGE};
        case Export::Info:
        case Export::InfoEx: return {CMD_GET_INFO};
        case Export::Enroll: return {CMD_SET_MODE, CMD_DETECT_FINGER, CMD_CAPTURE, CMD_UPLOAD_IMAGE};
    }
    return {};
}

// Whether the traffic of command passes the stage on this transport.
bool Passes(Transport t, Stage stage, uint16_t command) {
    switch (stage) {
        case Stage::Send: return t == Transport::Usb;
        case Stage::Reply: return true;
        case Stage::Data: return command == CMD_GET_INFO || (command == CMD_UPLOAD_IMAGE && t == Transport::Serial);
        case Stage::DataBody: return t == Transport::Usb && command == CMD_GET_INFO;
        case Stage::ImageHalf: return t == Transport::Usb && command == CMD_UPLOAD_IMAGE;
    }
    return false;
}

// Whether the fault breaks the exchange of command where it strikes.
bool Breaks(Transport t, const Fault& f, uint16_t command) {
    switch (f.kind) {
        case FaultKind::ForeignReply: return false;  // serial reads on to the real reply; USB has no addresses
        case FaultKind::Length: return f.stage == Stage::Data || command == CMD_GET_INFO;
        case FaultKind::ScsiError:
        case FaultKind::SystemError: return t == Transport::Usb;  // request faults
        default: return true;
    }
}

// Enrollment here runs on images too small to extract (so that each row is
// quick): untroubled, it ends after four attempts without a template.
int32_t ExpectedStatus(const Case& c) {
    for (uint16_t command : CommandsOf(c.call)) {
        if (command == CMD_SET_MODE) continue;  // enrollment ignores the mode's result
        if ((c.fault.command == 0 || c.fault.command == command) && Passes(c.transport, c.fault.stage, command) &&
            Breaks(c.transport, c.fault, command))
            return STATUS_DEVICE_ERROR;
    }
    return c.call == Export::Enroll ? STATUS_ENROLL_FAILED : STATUS_OK;
}

// Faults whose value matters get one that breaks: a status of 5, a block
// length beyond the packet, a data packet too short for its payload, a
// transfer shorter than any the library asks for.
Fault Make(Stage stage, FaultKind kind, uint16_t command) {
    uint32_t value = 0;
    if (kind == FaultKind::Status) value = 5;
    if (kind == FaultKind::Length) value = stage == Stage::Data ? 1 : static_cast<uint32_t>(InfoSize() + 1);
    if (kind == FaultKind::ShortTransfer) value = 4;
    return Fault::At(stage, command, kind, value);
}

std::vector<Case> AllCases() {
    const FaultKind packetFaults[] = {FaultKind::NeverReady, FaultKind::BadChecksum, FaultKind::WrongEcho,
                                      FaultKind::WrongStart, FaultKind::ForeignReply, FaultKind::Status,
                                      FaultKind::Length};
    const FaultKind requestFaults[] = {FaultKind::ScsiError, FaultKind::ShortTransfer, FaultKind::SystemError};
    const Stage packetStages[] = {Stage::Reply, Stage::Data};
    const Stage allStages[] = {Stage::Send, Stage::Reply, Stage::Data, Stage::DataBody, Stage::ImageHalf};
    const Export exports[] = {Export::Open, Export::Detect, Export::Capture, Export::CaptureEx, Export::Info,
                              Export::InfoEx, Export::Enroll};
    std::vector<Case> cases;
    for (Export e : exports)
        for (Transport t : {Transport::Usb, Transport::Serial}) {
            if (e == Export::Open && t == Transport::Serial) continue;  // opening scans drives only
            std::vector<uint16_t> commands = CommandsOf(e);
            commands.push_back(0);  // every command
            for (uint16_t command : commands) {
                for (Stage s : packetStages)
                    for (FaultKind k : packetFaults) cases.push_back({e, t, Make(s, k, command)});
                for (Stage s : allStages)
                    for (FaultKind k : requestFaults) cases.push_back({e, t, Make(s, k, command)});
            }
        }
    return cases;
}

std::string Name(const Case& c) {
    static const char* const exports[] = {"open", "detect", "capture", "capture_ex", "info", "info_ex", "enroll"};
    static const char* const stages[] = {"send", "reply", "data", "data_body", "image_half"};
    static const char* const kinds[] = {"never_ready", "bad_checksum", "wrong_echo",    "wrong_start",  "foreign_reply",
                                        "status",      "length",       "scsi_error",    "short_transfer", "system_error"};
    return std::string(c.transport == Transport::Usb ? "usb_" : "serial_") + exports[static_cast<int>(c.call)] + "_" +
           stages[static_cast<int>(c.fault.stage)] + "_" +
           (c.fault.command ? "cmd" + std::to_string(c.fault.command) : std::string("every")) + "_" +
           kinds[static_cast<int>(c.fault.kind)];
}

constexpr uint8_t kUntouched = 0xEE;
constexpr int32_t kUnset = -7;
constexpr size_t kImage = 152 * 200;
constexpr size_t kGuard = 64;
// No export takes longer than this on the virtual clock (a reply that never
// comes costs 151 polls of 40 ms; a serial read gives up after 5 s), nor an
// enrollment of four attempts.
constexpr int64_t kMostMicroseconds = 30'000'000;
constexpr int64_t kMostEnrollMicroseconds = 300'000'000;

bool Untouched(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != kUntouched) return false;
    return true;
}

class DeviceFaultMatrix : public DeviceTest, public ::testing::WithParamInterface<Case> {};

TEST_P(DeviceFaultMatrix, StatusAndOutputs) {
    const Case& c = GetParam();
    const int32_t want = ExpectedStatus(c);
    module.finger = sim::FingerScript::Always(1);
    module.source = sim::TestPattern;
    if (c.call == Export::Open) {
        machine.AddModule('F', module);
        module.faults = {c.fault};
        const int64_t start = machine.now;
        EXPECT_EQ(Quorvane_OpenDevice(), want);
        EXPECT_LE(machine.now - start, kMostMicroseconds);
        EXPECT_EQ(machine.OpenDrives(), want == STATUS_OK ? 1 : 0) << "a failed open leaves no drive open";
        return;
    }
    if (c.transport == Transport::Usb)
        OpenUsb();
    else
        OpenSerial();
    module.faults = {c.fault};
    if (c.call == Export::Enroll) {
        // Four attempts, each placing and lifting the finger; 4 x 4 images.
        module.finger =
            sim::FingerScript().Present(1).Absent(1).Present(1).Absent(1).Present(1).Absent(1).Present(1).Absent(1);
        module.imageWidth = module.imageHeight = 4;
        ASSERT_EQ(Quorvane_SetTimeout(5), STATUS_OK);
        ASSERT_EQ(Quorvane_InstallMessageHandler(nullptr), STATUS_OK);
        std::unique_ptr<uint8_t[]> templ(new uint8_t[512 + kGuard]);
        std::memset(templ.get(), kUntouched, 512 + kGuard);
        const int64_t start = machine.now;
        EXPECT_EQ(Quorvane_FpEnroll(templ.get()), want);
        EXPECT_LE(machine.now - start, kMostEnrollMicroseconds);
        EXPECT_TRUE(Untouched(templ.get(), 512 + kGuard)) << "no template without success";
        // Mode 1 on the way out, unless its command could not be sent.
        const bool modeLost = c.fault.stage == Stage::Send && c.transport == Transport::Usb &&
                              (c.fault.command == 0 || c.fault.command == CMD_SET_MODE);
        if (!modeLost) {
            EXPECT_EQ(module.CommandCodes().back(), CMD_SET_MODE);
            EXPECT_EQ(module.mode, kModeWait);
        }
        return;
    }

    // The caller's buffers: heap blocks with guard bytes behind what the export may write.
    const size_t infoSize = module.info.size();
    std::unique_ptr<uint8_t[]> image(new uint8_t[kImage + kGuard]);
    std::unique_ptr<uint8_t[]> info(new uint8_t[65536 + kGuard]);
    std::memset(image.get(), kUntouched, kImage + kGuard);
    std::memset(info.get(), kUntouched, 65536 + kGuard);
    int32_t value = kUnset, w = kUnset, h = kUnset;
    const int64_t start = machine.now;
    int32_t status = -1;
    switch (c.call) {
        case Export::Detect: status = Quorvane_DetectFinger(&value); break;
        case Export::Capture: status = Quorvane_CaptureImage(image.get(), &w, &h); break;
        case Export::CaptureEx: status = Quorvane_CaptureImageEx(image.get(), kImage, &w, &h); break;
        case Export::Info: status = Quorvane_GetDeviceInfo(info.get()); break;
        case Export::InfoEx: status = Quorvane_GetDeviceInfoEx(info.get(), static_cast<int32_t>(infoSize), &value); break;
        case Export::Open:
        case Export::Enroll: break;
    }
    EXPECT_EQ(status, want);
    EXPECT_LE(machine.now - start, kMostMicroseconds);
    EXPECT_TRUE(Untouched(image.get() + kImage, kGuard)) << "past the image";
    EXPECT_TRUE(Untouched(info.get() + infoSize, 65536 + kGuard - infoSize)) << "past the block";

    const bool capture = c.call == Export::Capture || c.call == Export::CaptureEx;
    const bool information = c.call == Export::Info || c.call == Export::InfoEx;
    if (status == STATUS_OK) {
        if (c.call == Export::Detect) {
            EXPECT_EQ(value, 1);
        }
        if (capture) {
            EXPECT_EQ(w, 152);
            EXPECT_EQ(h, 200);
            std::vector<uint8_t> pattern(kImage);
            sim::TestPattern(pattern.data(), 152, 200);
            EXPECT_EQ(std::memcmp(image.get(), pattern.data(), kImage), 0);
        }
        if (information) {
            EXPECT_EQ(std::memcmp(info.get(), module.info.data(), infoSize), 0);
        }
        if (c.call == Export::InfoEx) {
            EXPECT_EQ(value, static_cast<int32_t>(infoSize));
        }
        return;
    }
    // A failure writes no outputs; only a failure in the middle of the pixels
    // leaves part of an image.
    EXPECT_EQ(value, kUnset);
    EXPECT_EQ(w, kUnset);
    EXPECT_EQ(h, kUnset);
    if (information) {
        EXPECT_TRUE(Untouched(info.get(), infoSize)) << "block untouched";
    }
    const bool midImage = c.fault.stage == Stage::ImageHalf || c.fault.stage == Stage::Data;
    if (capture && !midImage) {
        EXPECT_TRUE(Untouched(image.get(), kImage)) << "image untouched";
    }
}

INSTANTIATE_TEST_SUITE_P(Every, DeviceFaultMatrix, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& c) { return Name(c.param); });

}  // namespace
}  // namespace quorvane::test
