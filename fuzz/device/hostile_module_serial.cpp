// SPDX-License-Identifier: Apache-2.0
// The hostile module over a serial line: after each command silence, raw
// bytes or replies (some for another node), and data trains made as the host
// reads, at once or a byte at a time.
#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "hostile_module.h"
#include "module/module.h"

namespace quorvane::fuzzing {

// Serial transport.
uint32_t HostileModule::Receive(const uint8_t* data, uint32_t length) {
    input_.insert(input_.end(), data, data + length);
    while (input_.size() >= kCommandPacketSize) {
        OnCommand(input_.data());
        input_.erase(input_.begin(), input_.begin() + kCommandPacketSize);
        if (s_.Empty()) continue;
        const uint8_t control = s_.Byte();
        trickle_ = (control & 0x80) != 0;
        switch (control % 4) {
            case 0: break;  // silence
            case 1: {       // raw bytes: what the library makes of them is unknown
                if (plainImageLimit) break;
                viewKnown = false;
                uint8_t raw[40];
                const size_t n = s_.Byte() % sizeof raw;
                s_.Fill(raw, n);
                output_.insert(output_.end(), raw, raw + n);
                break;
            }
            default:
                // Replies addressed to another node may come first.
                for (int replies = 0; replies < 4; ++replies) {
                    uint8_t reply[26];
                    MakeReply(reply);
                    Note(reply);
                    output_.insert(output_.end(), reply, reply + 26);
                    if (reply[kPacketDestination] == 0 || (s_.Byte() & 1) == 0) break;
                }
                break;
        }
    }
    return length;
}

uint32_t HostileModule::Available() {
    // The next data packet of the train is made when the host reads for it.
    if (output_.empty() && dataLeft_ > 0 && !s_.Empty()) {
        --dataLeft_;
        MakeSerialData();
    }
    return static_cast<uint32_t>(output_.size());
}

uint32_t HostileModule::Send(uint8_t* out, uint32_t length) {
    uint32_t n = 0;
    const uint32_t most = trickle_ ? 1 : length;
    for (; n < length && n < most && !output_.empty(); ++n) {
        out[n] = output_.front();
        output_.pop_front();
    }
    return n;
}

void HostileModule::Purge() {
    input_.clear();
    output_.clear();
    dataLeft_ = 0;
}

void HostileModule::MakeSerialData() {
    const uint8_t control = s_.Byte();
    trickle_ = (control & 0x40) != 0;
    if (control % 8 == 0) return;  // silence
    uint8_t head[kDataHeadSize];
    MakeHead(head);
    const uint32_t length = ReadLe16(head + kPacketLength);
    std::vector<uint8_t> body(control % 8 == 1 ? s_.Byte() : length + 2);  // 1: cut short
    MakeBody(body.data(), static_cast<uint32_t>(body.size()));
    output_.insert(output_.end(), head, head + kDataHeadSize);
    output_.insert(output_.end(), body.begin(), body.end());
    if (code_ == CMD_UPLOAD_IMAGE) trainPixels_ -= kImageChunk;
}

}  // namespace quorvane::fuzzing
