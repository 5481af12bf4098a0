// SPDX-License-Identifier: Apache-2.0
// Finding the module among the drive letters, opening and closing the link.
#include <gtest/gtest.h>

#include <vector>

#include "support/device_fixture.h"

namespace quorvane::test {
namespace {

using CallKind = sim::VirtualPlatform::CallKind;

// Each row builds its own platform and modules, so the counts of opens, closes and commands start
// at zero and one row cannot affect the next.
TEST_F(DeviceTest, ScanOrder) {
    struct Drive {
        char letter;
        enum { Module, SecondModule, Flash, SilentCd, Fixed, Unopenable, RefusingModule } what;
    };
    struct Case {
        const char* name;
        std::vector<Drive> drives;
        int32_t status;
        // An attempt counts even when it fails: the row with C unopenable expects C and Z here,
        // yet only Z stays open. Fixed disks do not appear, as they are passed over without being
        // opened.
        std::vector<char> opened;   // raw drives opened, in order
        char kept;                  // the drive left open, 0 for none
    } cases[] = {
        {"no drives", {}, STATUS_DEVICE_ERROR, {}, 0},
        {"only fixed disks", {{'C', Drive::Fixed}, {'D', Drive::Fixed}}, STATUS_DEVICE_ERROR, {}, 0},
        {"flash drive skipped", {{'E', Drive::Flash}, {'F', Drive::Module}}, STATUS_OK, {'E', 'F'}, 'F'},
        {"lower letter wins", {{'E', Drive::Module}, {'G', Drive::SecondModule}}, STATUS_OK, {'E'}, 'E'},
        {"A and B never probed", {{'A', Drive::Module}, {'B', Drive::SecondModule}}, STATUS_DEVICE_ERROR, {}, 0},
        {"silent CD-ROM skipped", {{'D', Drive::SilentCd}, {'F', Drive::Module}}, STATUS_OK, {'D', 'F'}, 'F'},
        {"unopenable skipped", {{'C', Drive::Unopenable}, {'Z', Drive::Module}}, STATUS_OK, {'C', 'Z'}, 'Z'},
        {"probe status skipped", {{'C', Drive::RefusingModule}, {'D', Drive::Module}}, STATUS_OK, {'C', 'D'}, 'D'},
        {"only a flash drive", {{'E', Drive::Flash}}, STATUS_DEVICE_ERROR, {'E'}, 0},
    };
    for (const Case& c : cases) {
        sim::VirtualPlatform vm;
        sim::VirtualModule first, second, refusing;
        // This module does answer, but with status 1, so the scan has to let go of C and go on to
        // D.
        refusing.faults = {sim::Fault::Reply(1, sim::FaultKind::Status, 1)};
        for (const Drive& d : c.drives) {
            switch (d.what) {
                case Drive::Module: vm.AddModule(d.letter, first); break;
                case Drive::SecondModule: vm.AddModule(d.letter, second, DriveKind::CdRom); break;
                case Drive::Flash: vm.AddFlashDrive(d.letter); break;
                case Drive::SilentCd: vm.AddSilentCdRom(d.letter); break;
                case Drive::Fixed: vm.AddFixedDisk(d.letter); break;
                case Drive::Unopenable: vm.AddUnopenableDrive(d.letter); break;
                case Drive::RefusingModule: vm.AddModule(d.letter, refusing); break;
            }
        }
        // Closing keeps the transport, so only a reset lets each row start as if nothing had been
        // opened before.
        ResetLibraryState();
        SetPlatform(&vm);
        EXPECT_EQ(Quorvane_OpenDevice(), c.status) << c.name;
        EXPECT_EQ(vm.LettersOpened(), c.opened) << c.name;
        EXPECT_EQ(vm.OpenDrives(), c.kept ? 1 : 0) << c.name;
        // Calls that carry no drive letter have 0 there and are counted as C so that they pass; a
        // call on A or B would fail the comparison.
        for (const auto& call : vm.calls) EXPECT_GE(call.letter == 0 ? 'C' : call.letter, 'C') << c.name;
        // Holds in both rows that attach it: at G because the scan stops at E, at B because that
        // letter is not tried.
        EXPECT_TRUE(second.commands.empty()) << c.name;
        if (c.kept) {
            int32_t present = -1;
            EXPECT_EQ(Quorvane_DetectFinger(&present), STATUS_OK) << c.name;
        } else {
            EXPECT_EQ(Link().driveHandle, kInvalidHandle) << c.name;
        }
        // Runs after failed opens too, where there is no handle to close and badCloses must still
        // be 0.
        Quorvane_CloseDevice();
        EXPECT_EQ(vm.OpenDrives(), 0) << c.name;
        EXPECT_EQ(vm.badCloses, 0) << c.name;
        // The platform of this row dies at the end of the iteration, so the library must be
        // pointed back at the fixture's before that.
        SetPlatform(&machine);
    }
}

TEST_F(DeviceTest, ASilentDriveCostsOneHundredFiftyOnePolls) {
    machine.AddSilentCdRom('D');
    EXPECT_EQ(Quorvane_OpenDevice(), STATUS_DEVICE_ERROR);
    int polls = 0;
    for (const auto& call : machine.calls) polls += call.kind == CallKind::PassThrough && call.request.cdb[1] == 0x12;
    EXPECT_EQ(polls, 151);
    // One sleep of 40 ms goes with each poll, 6040 ms in all; sleeping only between polls would
    // give 6000.
    EXPECT_EQ(machine.sleptMs, 151u * 40u);
}

TEST_F(DeviceTest, CloseTwiceAndNothingAfterClose) {
    OpenUsb();
    EXPECT_EQ(Quorvane_CloseDevice(), STATUS_OK);
    EXPECT_EQ(Quorvane_CloseDevice(), STATUS_OK);
    EXPECT_EQ(machine.Count(CallKind::CloseDrive), 1) << "the second close closes nothing";
    EXPECT_EQ(machine.badCloses, 0);
    EXPECT_EQ(Link().transport, kTransportUsbStorage) << "the transport stays";
    // Taken after both closes, so that any later growth can only come from the detect call below.
    const size_t calls = machine.calls.size();
    int32_t present = 9;
    EXPECT_EQ(Quorvane_DetectFinger(&present), STATUS_DEVICE_ERROR);
    EXPECT_EQ(present, 9);
    EXPECT_EQ(machine.calls.size(), calls) << "no system call after close";
}

TEST_F(DeviceTest, BeforeAnyOpenEveryExchangeFailsAtOnce) {
    // The module is attached, so the failures below come from the link not being open and not from
    // a missing device.
    machine.AddModule('F', module);
    int32_t present = 9, w = -1, h = -1;
    static uint8_t buffer[65536];
    EXPECT_EQ(Quorvane_DetectFinger(&present), STATUS_DEVICE_ERROR);
    // With nothing opened yet the exchange ends in the serial code, which finds no port and stops
    // before any system call.
    EXPECT_EQ(Serial().lastError, kSerialNotOpen);
    EXPECT_EQ(Quorvane_CaptureImage(buffer, &w, &h), STATUS_DEVICE_ERROR);
    EXPECT_EQ(Quorvane_GetDeviceInfo(buffer), STATUS_DEVICE_ERROR);
    EXPECT_TRUE(machine.calls.empty());
    EXPECT_EQ(present, 9);
    EXPECT_EQ(w, -1);
}

TEST_F(DeviceTest, ASecondOpenDoesNotLeakTheFirstHandle) {
    OpenUsb();
    ASSERT_EQ(machine.OpenDrives(), 1);
    EXPECT_EQ(Quorvane_OpenDevice(), STATUS_OK);
    // Still one and not two: the handle of the first open was closed along the way.
    EXPECT_EQ(machine.OpenDrives(), 1);
    // A second open that finds nothing leaves nothing open.
    module.faults = {sim::Fault::Reply(1, sim::FaultKind::NeverReady)};
    // The scan fails on the probe, but the handle from the earlier successful open must be gone as
    // well.
    EXPECT_EQ(Quorvane_OpenDevice(), STATUS_DEVICE_ERROR);
    EXPECT_EQ(machine.OpenDrives(), 0);
    EXPECT_EQ(machine.badCloses, 0);
}

TEST_F(DeviceTest, OpenClosesAnOpenSerialPort) {
    OpenSerial();
    ASSERT_NE(Serial().port, kNullHandle);
    machine.AddModule('F', module);
    EXPECT_EQ(Quorvane_OpenDevice(), STATUS_OK);
    EXPECT_EQ(Serial().port, kNullHandle);
    // Checks the port on the platform's side: clearing the library's handle without closing it
    // would pass the line above and still leave COM1 open.
    EXPECT_FALSE(machine.FindSerialPort(L"COM1")->open);
}

}  // namespace
}  // namespace quorvane::test
