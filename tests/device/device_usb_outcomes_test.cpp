// SPDX-License-Identifier: Apache-2.0
// The outcomes of the device exports over the USB link on particular sizes,
// lengths and capacities: the rows of the fault matrix that hang on values,
// untrusted image sizes and the edges of the information block.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "link/packet.h"
#include "link/usb_link.h"
#include "module/module.h"
#include "quorvane/quorvane_ext.h"
#include "support/device_fixture.h"

namespace quorvane::test {
namespace {

using sim::Fault;
using sim::FaultKind;
using sim::Stage;

// One row of the fault matrix: a module set-up, an export, and what it gives.
enum class Call { Detect, Capture, CaptureEx, Info, InfoEx };
struct Row {
    const char* name;
    std::vector<Fault> faults;
    Call call;
    int32_t status;
    std::function<void(sim::VirtualModule&)> setup = nullptr;
    int32_t capacity = 65536;
};

class FaultMatrix : public DeviceTest, public ::testing::WithParamInterface<Row> {};

TEST_P(FaultMatrix, Outcome) {
    const Row& row = GetParam();
    OpenUsb();
    module.faults = row.faults;
    module.finger = sim::FingerScript::Always(1);
    if (row.setup) row.setup(module);
    static uint8_t out[70000];
    std::memset(out, 0xEE, sizeof out);
    int32_t value = -7, w = -7, h = -7;
    int32_t status = -1;
    switch (row.call) {
        case Call::Detect: status = Quorvane_DetectFinger(&value); break;
        case Call::Capture: status = Quorvane_CaptureImage(out, &w, &h); break;
        case Call::CaptureEx: status = Quorvane_CaptureImageEx(out, row.capacity, &w, &h); break;
        case Call::Info: status = Quorvane_GetDeviceInfo(out); break;
        case Call::InfoEx: status = Quorvane_GetDeviceInfoEx(out, row.capacity, &value); break;
    }
    EXPECT_EQ(status, row.status);
    if (status == STATUS_OK) {
        if (row.call == Call::Detect) {
            EXPECT_EQ(value, 1);
        }
        if (row.call == Call::Capture || row.call == Call::CaptureEx) {
            EXPECT_EQ(w, module.imageWidth);
            EXPECT_EQ(h, module.imageHeight);
        }
        if (row.call == Call::Info) {
            EXPECT_EQ(std::memcmp(out, module.info.data(), module.info.size()), 0);
        }
        return;
    }
    // A failure writes no outputs.
    EXPECT_EQ(value, -7);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -7);
    if (row.call == Call::Info || row.call == Call::InfoEx) {
        EXPECT_EQ(out[0], 0xEE) << "info untouched";
    }
}

// Every fault kind at every stage against every export is the generated
// matrix of device_fault_matrix_test.cpp; these rows are the cases that hang
// on particular values.
const Row kRows[] = {
    {"detect", {}, Call::Detect, STATUS_OK},
    {"detect_status_2", {Fault::Reply(33, FaultKind::Status, 2)}, Call::Detect, STATUS_DEVICE_ERROR},
    // Capture and upload.
    {"capture", {}, Call::Capture, STATUS_OK},
    {"half_scsi", {Fault::At(Stage::ImageHalf, 34, FaultKind::ScsiError, 0, 1)}, Call::Capture, STATUS_DEVICE_ERROR},
    {"size_0x0", {}, Call::Capture, STATUS_OK, [](sim::VirtualModule& m) { m.imageWidth = m.imageHeight = 0; }},
    {"size_odd", {}, Call::Capture, STATUS_OK, [](sim::VirtualModule& m) { m.imageWidth = 151, m.imageHeight = 201; }},
    {"size_overflows_32_bits", {}, Call::Capture, STATUS_DEVICE_ERROR,
     [](sim::VirtualModule& m) { m.imageWidth = m.imageHeight = 65535; }},
    {"size_212x279_fits", {}, Call::CaptureEx, STATUS_OK,
     [](sim::VirtualModule& m) { m.imageWidth = 212, m.imageHeight = 279; }, 59148},
    {"size_over_capacity", {}, Call::CaptureEx, STATUS_DEVICE_ERROR,
     [](sim::VirtualModule& m) { m.imageWidth = 212, m.imageHeight = 280; }, 59148},
    // Information.
    {"info", {}, Call::Info, STATUS_OK},
    {"info_ex", {}, Call::InfoEx, STATUS_OK},
    {"info_longer_than_packet", {}, Call::Info, STATUS_DEVICE_ERROR,
     [](sim::VirtualModule& m) {
         m.faults = {Fault::Reply(4, FaultKind::Length, static_cast<uint32_t>(m.info.size()) + 1)};
     }},
    {"info_as_long_as_packet", {}, Call::Info, STATUS_OK,
     [](sim::VirtualModule& m) { m.faults = {Fault::Reply(4, FaultKind::Length, static_cast<uint32_t>(m.info.size()))}; }},
    {"info_data_does_not_fit_buffer", {Fault::Data(4, FaultKind::Length, 65527)}, Call::Info, STATUS_DEVICE_ERROR},
    {"info_data_largest_that_fits", {Fault::Data(4, FaultKind::Length, 65526)}, Call::Info, STATUS_OK},
    {"info_over_capacity", {}, Call::InfoEx, STATUS_DEVICE_ERROR, nullptr, 10},
};

INSTANTIATE_TEST_SUITE_P(Usb, FaultMatrix, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& row) { return row.param.name; });


TEST_F(DeviceTest, UntrustedSizesAndShapes) {
    OpenUsb();
    static uint8_t image[65536];
    int32_t w = -1, h = -1;
    // 0 x 0: two reads of 0 bytes.
    module.imageWidth = module.imageHeight = 0;
    ASSERT_EQ(Quorvane_CaptureImage(image, &w, &h), STATUS_OK);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    auto halves = Requests(0x17);
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(halves[0].length + halves[1].length, 0u);
    // Odd: the last byte is not sent.
    machine.calls.clear();
    module.imageWidth = 3;
    module.imageHeight = 5;
    std::memset(image, 0xEE, 16);
    ASSERT_EQ(Quorvane_CaptureImage(image, &w, &h), STATUS_OK);
    EXPECT_EQ(Requests(0x17)[0].length, 7u);
    EXPECT_EQ(image[14], 0xEE);
    // Too large: refused before any pixel is asked for or written.
    for (auto [width, height, capacity] : {std::tuple{65535, 65535, INT32_MAX}, std::tuple{300, 300, 59148}}) {
        machine.calls.clear();
        module.imageWidth = static_cast<uint16_t>(width);
        module.imageHeight = static_cast<uint16_t>(height);
        std::memset(image, 0xEE, sizeof image);
        EXPECT_EQ(Quorvane_CaptureImageEx(image, capacity, &w, &h), STATUS_DEVICE_ERROR);
        EXPECT_TRUE(Requests(0x17).empty());
        EXPECT_EQ(image[0], 0xEE);
    }
    EXPECT_EQ(Quorvane_CaptureImageEx(image, -1, &w, &h), STATUS_INVALID_PARAM);
}

TEST_F(DeviceTest, InformationBlockEdges) {
    OpenUsb();
    static uint8_t info[65536];
    int32_t length = -1;
    // D = 0 in a packet of L = 2: nothing written.
    module.info.clear();
    std::memset(info, 0xEE, 16);
    ASSERT_EQ(Quorvane_GetDeviceInfoEx(info, 65536, &length), STATUS_OK);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(info[0], 0xEE);
    // A reply with status 1: no data packet is asked for.
    module.faults = {Fault::Reply(4, FaultKind::Status, 1)};
    machine.calls.clear();
    EXPECT_EQ(Quorvane_GetDeviceInfo(info), STATUS_DEVICE_ERROR);
    EXPECT_TRUE(Requests(0x14).empty());
    // L + 10 above 65,536: nothing is read past the head.
    module.faults = {Fault::Data(4, FaultKind::Length, 65527)};
    machine.calls.clear();
    EXPECT_EQ(Quorvane_GetDeviceInfo(info), STATUS_DEVICE_ERROR);
    EXPECT_EQ(Requests(0x14).size(), 1u);
    EXPECT_TRUE(Requests(0x15).empty());
    // The block as announced, when the packet carries it.
    module.faults.clear();
    module.info.assign(300, 0x41);
    ASSERT_EQ(Quorvane_GetDeviceInfoEx(info, 65536, &length), STATUS_OK);
    EXPECT_EQ(length, 300);
    EXPECT_EQ(info[299], 0x41);
    EXPECT_EQ(Quorvane_GetDeviceInfoEx(info, 65536, nullptr), STATUS_INVALID_PARAM);
}

}  // namespace
}  // namespace quorvane::test
