// SPDX-License-Identifier: Apache-2.0
// The virtual machine of the enrollment tests: a synthetic finger on the
// virtual module, a handler that records every event with a copy of its
// payload, and the EnrollTest fixture (the module over USB, a template buffer
// of untouched bytes, images of the finger or blank ones capture by capture).
// Each test file that includes it has its own copy.
#pragma once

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

[[maybe_unused]] void QUORVANE_CALL RecordEvent(int32_t event, const void* data) {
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
[[maybe_unused]] void QUORVANE_CALL RecordOnce(int32_t event, const void* data) {
    RecordEvent(event, data);
    Quorvane_InstallMessageHandler(nullptr);
}

// "2(1) 0 3 1 ...": event codes, the attempt number in brackets.
[[maybe_unused]] std::string Events() {
    std::string out;
    for (const Seen& s : seen) {
        if (!out.empty()) out += ' ';
        out += std::to_string(s.event);
        if (s.event == EVENT_ATTEMPT) out.append(1, '(').append(std::to_string(s.attempt)).append(1, ')');
    }
    return out;
}

[[maybe_unused]] const synth::SyntheticFinger& Finger() {
    static const synth::SyntheticFinger finger(kFingerSeed);
    return finger;
}

// Another impression of Finger(), at the sensor size.
[[maybe_unused]] std::vector<uint8_t> SensorImpression(uint64_t impression) {
    return synth::RenderSensorImpression(Finger(), synth::ImpressionSeed(kFingerSeed, impression));
}

// The record of an image through the image path of image/image_path.h, in an
// area of its own.
[[maybe_unused]] bool RecordOf(const std::vector<uint8_t>& image, int32_t w, int32_t h, uint8_t* record) {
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
                item.append(1, 'M').append(std::to_string(ReadLe16(c.data() + 8)));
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

}  // namespace
}  // namespace quorvane::test
