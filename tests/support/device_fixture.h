// SPDX-License-Identifier: Apache-2.0
// A virtual machine for the device tests: the virtual platform installed as
// the process platform, and all the library's state as it is at load around
// each test. Nothing here sleeps: the platform's clock is virtual.
#pragma once

#include <gtest/gtest.h>

#include "api/library_state.h"
#include "link/communication.h"
#include "link/notify.h"
#include "link/serial/serial_port.h"
#include "platform/platform.h"
#include "quorvane/quorvane.h"
#include "sim/virtual_module.h"
#include "sim/virtual_platform.h"

namespace quorvane::test {

class DeviceTest : public ::testing::Test {
protected:
    sim::VirtualModule module;
    sim::VirtualPlatform machine;

    void SetUp() override {
        ResetLibraryState();
        SetPlatform(&machine);
    }

    void TearDown() override {
        Quorvane_CloseDevice();
        ResetLibraryState();
    }

    // The module as drive F, opened over USB; records start after the open.
    void OpenUsb() {
        machine.AddModule('F', module);
        ASSERT_EQ(Quorvane_OpenDevice(), STATUS_OK);
        module.ClearRecords();
        machine.calls.clear();
    }

    // The module on serial port COM1, with the serial transport selected.
    void OpenSerial() {
        machine.AddSerialPort(L"COM1", module);
        ASSERT_EQ(Serial().OpenPort(L"COM1", 0, 0, true), 0);
        Link().transport = kTransportSerial;
    }

    // Pass-through requests with this function byte, in order.
    std::vector<ScsiRequest> Requests(uint8_t function) const {
        std::vector<ScsiRequest> out;
        for (const auto& c : machine.calls)
            if (c.kind == sim::VirtualPlatform::CallKind::PassThrough && c.request.cdb[1] == function)
                out.push_back(c.request);
        return out;
    }
};

}  // namespace quorvane::test
