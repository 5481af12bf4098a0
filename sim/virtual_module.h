// SPDX-License-Identifier: Apache-2.0
// The virtual fingerprint module: a software module that honours everything
// the library relies on at the module's end, over both transports (USB SCSI
// requests and a serial byte stream), and misbehaves on request.
//
// It answers the probe; returns filler for a configurable number of polls
// before each reply and data head; keeps the finger on or off the sensor by a
// script; captures images from a source; serves them as two raw halves (USB)
// or a train of 512-byte data packets (serial); serves an information block.
// It records every command packet and command block it received.
//
// A scripted exchange is a table row:
//   {"status 5 on detect", {Fault::Reply(CMD_DETECT_FINGER, FaultKind::Status, 5)}, ...}
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sim/device_peers.h"
#include "sim/finger_script.h"
#include "sim/image_sources.h"
#include "sim/module_faults.h"

namespace quorvane::sim {

class VirtualModule final : public ScsiTarget, public SerialPeer {
public:
    VirtualModule();

    // Configuration.
    uint16_t imageWidth = 152;        // the size reported by CMD_UPLOAD_IMAGE
    uint16_t imageHeight = 200;
    ImageSource source = SyntheticFingerSource(kDefaultFingerSeed);
    std::vector<uint8_t> info;        // the information block
    FingerScript finger = FingerScript::Always(0);
    int32_t replyFillers = 0;         // filler answers before each reply (USB)
    int32_t dataFillers = 0;          // filler answers before each data head (USB)
    std::vector<Fault> faults;

    // Captures take the next of these files, and the size reported becomes its size.
    bool UseImageFiles(const std::vector<std::string>& paths, std::string& error);

    // What it received.
    std::vector<std::array<uint8_t, 26>> commands;
    std::vector<std::array<uint8_t, 6>> cdbs;
    int64_t detections = 0;
    int32_t captures = 0;
    uint16_t mode = 1;

    std::vector<uint16_t> CommandCodes() const;
    int Requests(uint8_t function) const;   // command blocks received with this function byte
    void ClearRecords();

    // USB transport.
    ScsiAnswer Execute(const ScsiRequest& request) override;

    // Serial transport.
    uint32_t Receive(const uint8_t* data, uint32_t length) override;
    uint32_t Available() override { return static_cast<uint32_t>(output_.size()); }
    uint32_t Send(uint8_t* out, uint32_t length) override;
    void Purge() override;

private:
    struct Packet {
        std::vector<uint8_t> bytes;
        bool neverReady = false;
        int32_t index = 0;         // place in the data train
        int32_t fillers = 0;
    };
    enum class Transport { Usb, Serial };

    void OnCommand(const uint8_t* command, Transport transport);
    const Fault* Find(Stage stage, FaultKind kind, int32_t index = -1) const;
    Packet MakeReply(const uint8_t* command, uint16_t status, const uint8_t* result, uint32_t resultLength);
    Packet MakeData(uint16_t status, const uint8_t* payload, uint32_t payloadLength, int32_t index);
    void ApplyPacketFaults(Packet& packet, Stage stage);
    void TakeImage();
    uint8_t ImageByte(uint64_t offset) const;
    ScsiAnswer RequestFault(Stage stage, int32_t index, uint32_t asked) const;

    uint16_t code_ = 0;            // the command being answered
    uint8_t host_ = 0;             // its source address
    uint8_t self_ = 0;             // its destination address
    std::deque<Packet> replies_;   // USB: replies waiting for the poll
    int32_t replyFillersLeft_ = 0;
    std::deque<Packet> data_;      // USB: data packets waiting for the head read
    bool headRead_ = false;
    bool imageReady_ = false;
    std::vector<uint8_t> image_;   // the captured image
    std::vector<uint8_t> input_;   // serial: bytes towards the next command
    std::deque<uint8_t> output_;   // serial: bytes for the host
    std::vector<std::string> files_;
};

}  // namespace quorvane::sim
