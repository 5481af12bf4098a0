// SPDX-License-Identifier: Apache-2.0
// The hostile module over USB: each request fails, is filler, or carries a
// fuzzed answer, whole, short or with a transfer count that lies.
#include <algorithm>
#include <cstring>
#include <vector>

#include "hostile_module.h"
#include "link/usb_link.h"

namespace quorvane::fuzzing {

// USB transport.
sim::ScsiAnswer HostileModule::Execute(const ScsiRequest& r) {
    if (s_.Empty()) return {false, 0, 0};
    const uint8_t control = s_.Byte();
    switch (control % 8) {
        case 0: return {false, 0, 0};
        case 1: {
            const uint8_t status = s_.Byte();
            return {true, status ? status : sim::kCheckCondition, 0};
        }
        case 2:
            if (r.direction == DataDirection::FromDevice) std::memset(r.data, NoReplyFiller, r.length);
            return {true, 0, r.length};
        default: break;
    }
    if (r.cdb[0] != kVendorOperation) return {true, sim::kCheckCondition, 0};
    std::vector<uint8_t> answer;
    switch (r.cdb[1]) {
        case kFunctionSendCommand:
            Check(r.direction == DataDirection::ToDevice && r.length == kCommandPacketSize);
            OnCommand(r.data);
            return {true, 0, r.length};
        case kFunctionPollResponse:
            answer.resize(kCommandPacketSize);
            MakeReply(answer.data());
            break;
        case kFunctionDataHead:
            answer.resize(kDataHeadSize);
            MakeHead(answer.data());
            break;
        case kFunctionDataBody:
            answer.resize(r.length);
            MakeBody(answer.data(), r.length);
            break;
        case kFunctionImageHalf: {
            // Asked for outside the caller's buffer: a library fault, unless
            // the module announced more than the buffer holds (the plain
            // export cannot know the caller's size).
            const bool inside = imageBuffer && r.data >= imageBuffer &&
                                r.data + r.length <= imageBuffer + imageCapacity;
            if (!inside) {
                Check(plainImageLimit != 0 && announcedPixels > static_cast<int64_t>(plainImageLimit));
                return {false, 0, 0};
            }
            answer.resize(r.length);
            if (answer.empty()) break;
            switch (s_.Byte() % 4) {
                case 0: std::memset(answer.data(), s_.Byte(), answer.size()); break;
                case 1: s_.Fill(answer.data(), std::min<size_t>(answer.size(), 64)); break;
                default: {
                    // A half of a finger impression, so that enrollment gets records.
                    const std::vector<uint8_t>& finger = impressions[s_.Byte() % impressions.size()];
                    const size_t from = r.cdb[2] ? r.length : 0;
                    if (!finger.empty() && from < finger.size())
                        std::memcpy(answer.data(), finger.data() + from,
                                    std::min<size_t>(answer.size(), finger.size() - from));
                    break;
                }
            }
            break;
        }
        default: return {true, sim::kCheckCondition, 0};
    }
    uint32_t transferred = static_cast<uint32_t>(answer.size());
    if (control % 8 == 3) transferred = s_.U16() % (transferred + 1);                  // short
    const uint32_t reported = control % 8 == 4 ? transferred + 1 + s_.Byte() : transferred;  // lies
    const uint32_t copied = std::min(transferred, r.length);
    if (copied) std::memcpy(r.data, answer.data(), copied);
    if (r.cdb[1] == kFunctionPollResponse) {
        // The reply as the library sees it: its buffer is zero where
        // nothing was transferred.
        uint8_t view[kCommandPacketSize] = {};
        std::memcpy(view, answer.data(), std::min<uint32_t>(copied, kCommandPacketSize));
        Note(view);
    }
    return {true, 0, reported};
}

}  // namespace quorvane::fuzzing
