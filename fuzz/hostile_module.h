// A module that answers every request of the library with bytes a fuzzer
// chose, over both transports. Control bytes from the stream decide, request
// by request, whether an answer keeps to the packet framing (start word, echo,
// checksum, the natural data length) or breaks it, so that fuzzed answers
// reach past the framing checks as well as fail them. When the stream is used
// up every request fails (USB) or nothing more arrives (serial), so each
// input ends.
//
// It checks the library's side as it goes: every command packet it receives
// is well formed, and image bytes are only ever asked for inside the buffer
// the caller handed to the export.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "core/byte_order.h"
#include "link/packet.h"
#include "link/usb_link.h"
#include "module/module.h"
#include "sim/virtual_platform.h"

namespace quorvane::fuzzing {

[[noreturn]] inline void Fail() { __builtin_trap(); }
inline void Check(bool condition) {
    if (!condition) Fail();
}

// Fuzzer bytes, front to back; reads past the end give zeros.
class ByteStream {
public:
    ByteStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    uint8_t Byte() { return Empty() ? 0 : data_[pos_++]; }
    uint16_t U16() {
        const uint16_t lo = Byte();
        return static_cast<uint16_t>(lo | Byte() << 8);
    }
    void Fill(uint8_t* out, size_t n) {
        if (n == 0) return;
        const size_t take = std::min(n, size_ - std::min(pos_, size_));
        if (take) std::memcpy(out, data_ + pos_, take);
        std::memset(out + take, 0, n - take);
        pos_ += take;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

class HostileModule final : public sim::ScsiTarget, public sim::SerialPeer {
public:
    explicit HostileModule(ByteStream& stream) : s_(stream) {}

    // The caller's image buffer of the export running now; image halves must
    // land inside it.
    const uint8_t* imageBuffer = nullptr;
    size_t imageCapacity = 0;
    // Plain Quorvane_CaptureImage: the module keeps its side of the contract
    // and announces no image larger than the caller's buffer.
    size_t plainImageLimit = 0;

    // What the module last announced.
    int64_t announcedPixels = -1;   // command 34: width x height
    uint16_t announcedWidth = 0, announcedHeight = 0;
    int32_t announcedInfo = -1;     // command 4: D
    uint8_t lastReply[26] = {};
    int commandsReceived = 0;
    // Sensor images (152 x 200) the image halves may carry.
    std::vector<std::vector<uint8_t>> impressions = {{}};
    // Every command costs this much line time on the clock, so that waits
    // measured by it end even when every answer comes at once.
    int64_t* clock = nullptr;
    int64_t commandCost = 1000;
    // False once the library may see the module's bytes other than as the
    // packets it made (raw serial bytes): the announced values then say nothing.
    bool viewKnown = true;

    // USB transport.
    sim::ScsiAnswer Execute(const ScsiRequest& r) override {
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

    // Serial transport.
    uint32_t Receive(const uint8_t* data, uint32_t length) override {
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
    uint32_t Available() override {
        // The next data packet of the train is made when the host reads for it.
        if (output_.empty() && dataLeft_ > 0 && !s_.Empty()) {
            --dataLeft_;
            MakeSerialData();
        }
        return static_cast<uint32_t>(output_.size());
    }
    uint32_t Send(uint8_t* out, uint32_t length) override {
        uint32_t n = 0;
        const uint32_t most = trickle_ ? 1 : length;
        for (; n < length && n < most && !output_.empty(); ++n) {
            out[n] = output_.front();
            output_.pop_front();
        }
        return n;
    }
    void Purge() override {
        input_.clear();
        output_.clear();
        dataLeft_ = 0;
    }

private:
    void OnCommand(const uint8_t* c) {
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

    static void Seal(uint8_t* packet, uint32_t total) {
        WriteLe16(packet + total - 2, PacketChecksum(packet, total));
    }

    // A reply to the command just received.
    void MakeReply(uint8_t* out) {
        const uint8_t mode = s_.Byte();
        if (mode % 8 == 0) {
            s_.Fill(out, kCommandPacketSize);
        } else {
            std::memset(out, 0, kCommandPacketSize);
            WriteLe16(out, kResponseStart);
            out[kPacketDestination] = (mode & 0x40) ? static_cast<uint8_t>(1 + s_.Byte() % 255) : 0;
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
    void Note(const uint8_t* out) {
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
    uint32_t NaturalLength() const {
        if (code_ == CMD_GET_INFO) return static_cast<uint32_t>(std::max(announcedInfo, 0)) + 2;
        if (code_ == CMD_UPLOAD_IMAGE) {
            const int64_t rest = trainPixels_ > 0 ? std::min<int64_t>(trainPixels_, kImageChunk) : 0;
            return static_cast<uint32_t>(rest) + 4;
        }
        return 2;
    }

    void MakeHead(uint8_t* out) {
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
    void MakeBody(uint8_t* out, uint32_t length) {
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

    void MakeSerialData() {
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

    ByteStream& s_;
    uint16_t code_ = 0;
    uint8_t head_[kDataHeadSize] = {};
    bool headValid_ = false;
    int32_t dataLeft_ = 0;
    int64_t trainPixels_ = 0;
    bool trickle_ = false;
    std::vector<uint8_t> input_;
    std::deque<uint8_t> output_;
};

}  // namespace quorvane::fuzzing
