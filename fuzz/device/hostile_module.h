// SPDX-License-Identifier: Apache-2.0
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
//
// Its USB side is in hostile_module_usb.cpp, its serial side in
// hostile_module_serial.cpp, the packets it makes in hostile_module_packets.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "byte_stream.h"
#include "link/packet.h"
#include "sim/device_peers.h"

namespace quorvane::fuzzing {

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
    sim::ScsiAnswer Execute(const ScsiRequest& r) override;

    // Serial transport.
    uint32_t Receive(const uint8_t* data, uint32_t length) override;
    uint32_t Available() override;
    uint32_t Send(uint8_t* out, uint32_t length) override;
    void Purge() override;

private:
    void OnCommand(const uint8_t* c);

    static void Seal(uint8_t* packet, uint32_t total);

    // A reply to the command just received.
    void MakeReply(uint8_t* out);

    // Takes note of what a reply announces.
    void Note(const uint8_t* out);

    // The natural L of the next data packet.
    uint32_t NaturalLength() const;

    void MakeHead(uint8_t* out);

    // The rest of a data packet after head_: status, payload, checksum.
    void MakeBody(uint8_t* out, uint32_t length);

    void MakeSerialData();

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
