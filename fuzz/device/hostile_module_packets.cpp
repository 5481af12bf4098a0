// SPDX-License-Identifier: Apache-2.0
// The hostile module's packets: the checks of each command it receives, and
// replies, data heads and bodies that keep to the framing or break it as the
// stream says.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "hostile_module.h"
#include "module/module.h"

namespace quorvane::fuzzing {

void HostileModule::OnCommand(const uint8_t* c) {
    // The library only ever sends well-formed commands.
    Check(ReadLe16(c) == kCommandStart);
    Check(ReadLe16(c + kPacketLength) <= kMaxCommandData);
    Check(ReadLe16(c + kPacketChecksum) == PacketChecksum(c, kCommandPacketSize));
    code_ = static_cast<uint16_t>(ReadLe16(c + kPacketCode));
    ++commandsReceived;
    if (clock) *clock += commandCost;
    dataLeft_ = 0;
    headValid_ = false;
}

void HostileModule::Seal(uint8_t* packet, uint32_t total) {
    WriteLe16(packet + total - 2, PacketChecksum(packet, total));
}

// A reply to the command just received.
void HostileModule::MakeReply(uint8_t* out) {
    const uint8_t mode = s_.Byte();
    if (mode % 8 == 0) {
        s_.Fill(out, kCommandPacketSize);
    } else {
        std::memset(out, 0, kCommandPacketSize);
        WriteLe16(out, kResponseStart);
        out[kPacketDestination] = static_cast<uint8_t>((mode & 0x40) ? 1 + s_.Byte() % 255 : 0);
        WriteLe16(out + kPacketCode, (mode & 0x20) ? code_ ^ (1u + s_.Byte()) : code_);
        WriteLe16(out + kPacketData, (mode & 0x08) ? s_.U16() : 0);
        s_.Fill(out + kPacketResult, 14);
        if (mode & 0x10) WriteLe16(out, s_.U16());
        Seal(out, kCommandPacketSize);
        if (mode & 0x80) WriteLe16(out + kPacketChecksum, ReadLe16(out + kPacketChecksum) + 1u + s_.Byte());
    }
    const bool sealed = ReadLe16(out + kPacketChecksum) == PacketChecksum(out, kCommandPacketSize);
    if (code_ == CMD_UPLOAD_IMAGE && plainImageLimit) {
        // Keep the contract of the plain capture: reduce the height.
        const uint32_t w = ReadLe16(out + kPacketResult);
        uint32_t h = ReadLe16(out + kPacketResult + 2);
        if (uint64_t{w} * h > plainImageLimit) h = static_cast<uint32_t>(plainImageLimit / w);
        WriteLe16(out + kPacketResult + 2, h);
        if (sealed) Seal(out, kCommandPacketSize);
    }
}

// Takes note of what a reply announces.
void HostileModule::Note(const uint8_t* out) {
    if (code_ == CMD_UPLOAD_IMAGE) {
        announcedWidth = static_cast<uint16_t>(ReadLe16(out + kPacketResult));
        announcedHeight = static_cast<uint16_t>(ReadLe16(out + kPacketResult + 2));
        announcedPixels = int64_t{announcedWidth} * announcedHeight;
        trainPixels_ = announcedPixels;
        const int64_t chunks = (announcedPixels + kImageChunk - 1) / kImageChunk;
        dataLeft_ = static_cast<int32_t>(std::min<int64_t>(chunks, 4096));
    }
    if (code_ == CMD_GET_INFO) {
        announcedInfo = static_cast<int32_t>(ReadLe16(out + kPacketResult));
        dataLeft_ = 1;
    }
    std::memcpy(lastReply, out, sizeof lastReply);
}

// The natural L of the next data packet.
uint32_t HostileModule::NaturalLength() const {
    if (code_ == CMD_GET_INFO) return static_cast<uint32_t>(std::max(announcedInfo, 0)) + 2;
    if (code_ == CMD_UPLOAD_IMAGE) {
        const int64_t rest = trainPixels_ > 0 ? std::min<int64_t>(trainPixels_, kImageChunk) : 0;
        return static_cast<uint32_t>(rest) + 4;
    }
    return 2;
}

void HostileModule::MakeHead(uint8_t* out) {
    const uint8_t mode = s_.Byte();
    if (mode % 8 == 0) {
        s_.Fill(out, kDataHeadSize);
    } else {
        std::memset(out, 0, kDataHeadSize);
        WriteLe16(out, (mode & 0x10) ? s_.U16() : kDataStart);
        WriteLe16(out + kPacketCode, (mode & 0x20) ? code_ ^ (1u + s_.Byte()) : code_);
        WriteLe16(out + kPacketLength, (mode & 0x08) ? s_.U16() : NaturalLength());
    }
    std::memcpy(head_, out, kDataHeadSize);
    headValid_ = true;
}

// The rest of a data packet after head_: status, payload, checksum.
void HostileModule::MakeBody(uint8_t* out, uint32_t length) {
    if (length == 0) return;
    std::memset(out, 0, length);
    const uint8_t mode = s_.Byte();
    if (length < 2) return;
    WriteLe16(out, (mode & 0x08) ? s_.U16() : 0);
    s_.Fill(out + 2, std::min<uint32_t>(length - 2, (mode & 0x04) ? 1024 : 16));
    if (!headValid_ || length < 4) return;
    // Checksum over head and body as the library will see them.
    std::vector<uint8_t> whole(kDataHeadSize + length);
    std::memcpy(whole.data(), head_, kDataHeadSize);
    std::memcpy(whole.data() + kDataHeadSize, out, length);
    Seal(whole.data(), static_cast<uint32_t>(whole.size()));
    std::memcpy(out + length - 2, whole.data() + whole.size() - 2, 2);
    if (mode & 0x80) out[length - 1] = static_cast<uint8_t>(out[length - 1] + 1 + s_.Byte() % 255);
}

}  // namespace quorvane::fuzzing
