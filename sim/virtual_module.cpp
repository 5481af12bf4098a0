// SPDX-License-Identifier: Apache-2.0
// The virtual module's configuration, records and captures, and its answer to
// a command: the reply and the data that follow it, queued for the USB polls
// (virtual_module_usb.cpp) or sent as one serial byte stream
// (virtual_module_serial.cpp). The packets themselves are built in
// virtual_module_packets.cpp.
#include "sim/virtual_module.h"

#include <algorithm>
#include <cstring>

#include "sim/module_protocol.h"

namespace quorvane::sim {

using namespace protocol;

// Turns one command packet into one answer. OnCommand records the packet, drops what is left of
// the previous USB answer, checks the packet, builds a reply and its data packets, then queues
// them for the USB polls or flattens them into the serial output. Captured pixels stay in image_,
// which both transports read through ImageByte. The detection and capture counters pick the next
// finger script step and image file.
VirtualModule::VirtualModule() {
    const char text[] = "Quorvane virtual fingerprint module; sensor 152x200; firmware 1.0";
    info.assign(text, text + sizeof text - 1);
    const uint8_t serial[] = {0x00, 0x01, 0x51, 0x56, 0xFF, 0x7F};
    info.insert(info.end(), serial, serial + sizeof serial);
}

// Each file is decoded here only as a check; the pixels are dropped and read again at capture
// time. On a failure the previous list stays in use.
bool VirtualModule::UseImageFiles(const std::vector<std::string>& paths, std::string& error) {
    for (const std::string& p : paths) {
        std::vector<uint8_t> pixels;
        int32_t w = 0, h = 0;
        if (!ReadPgm(p, pixels, w, h, error)) return false;
    }
    files_ = paths;
    return true;
}

std::vector<uint16_t> VirtualModule::CommandCodes() const {
    std::vector<uint16_t> codes;
    for (const auto& c : commands) codes.push_back(Get16(c.data() + 4));
    return codes;
}

int VirtualModule::Requests(uint8_t function) const {
    return static_cast<int>(
        std::count_if(cdbs.begin(), cdbs.end(), [function](const auto& c) { return c[1] == function; }));
}

// Leaves detections and captures alone, so the finger script and the file rotation carry on from
// where they were.
void VirtualModule::ClearRecords() {
    commands.clear();
    cdbs.clear();
}

void VirtualModule::TakeImage() {
    ++captures;
    if (!files_.empty()) {
        std::vector<uint8_t> pixels;
        int32_t w = 0, h = 0;
        std::string error;
        // captures is already incremented, so the first capture takes file 0, and with three files
        // the fourth takes 3 % 3 = 0 again. If the read fails, control falls through to the
        // generated image at the current size.
        if (ReadPgm(files_[static_cast<size_t>(captures - 1) % files_.size()], pixels, w, h, error)) {
            imageWidth = static_cast<uint16_t>(w);
            imageHeight = static_cast<uint16_t>(h);
            image_ = std::move(pixels);
            return;
        }
    }
    const uint64_t n = uint64_t{imageWidth} * imageHeight;
    // Above kMaxStoredImage nothing is stored and the source is not called; the reported size
    // stays, and ImageByte supplies zeros.
    image_.assign(n <= kMaxStoredImage ? static_cast<size_t>(n) : 0, 0);
    if (!image_.empty() && source) source(image_.data(), imageWidth, imageHeight);
}

uint8_t VirtualModule::ImageByte(uint64_t offset) const {
    return offset < image_.size() ? image_[static_cast<size_t>(offset)] : 0;
}

void VirtualModule::OnCommand(const uint8_t* command, Transport transport) {
    std::array<uint8_t, 26> copy;
    std::memcpy(copy.data(), command, kPacket);
    commands.push_back(copy);
    // Cleared before the packet is checked, so a malformed command also cancels a pending USB
    // answer. Unread serial bytes in output_ stay and go out ahead of the new answer.
    replies_.clear();
    data_.clear();
    headRead_ = false;
    imageReady_ = false;
    // A packet that is not a well-formed command gets no answer.
    if (command[0] != 0x55 || command[1] != 0xAA || Get16(command + 24) != Sum(command, kPacket)) return;
    // Must be set before a packet is built: Find matches faults against code_, and MakeData writes
    // all three into its header.
    code_ = Get16(command + 4);
    host_ = command[2];
    self_ = command[3];

    uint8_t result[14] = {};
    uint32_t resultLength = 0;
    uint16_t status = 0;
    std::vector<Packet> data;
    switch (code_) {
        case kCmdProbe: break;
        case kCmdInfo:
            Put16(result, static_cast<uint32_t>(info.size()));
            resultLength = 2;
            data.push_back(MakeData(0, info.data(), static_cast<uint32_t>(info.size()), 0));
            break;
        case kCmdCapture: TakeImage(); break;
        case kCmdDetect:
            result[0] = finger.At(detections++);
            resultLength = 1;
            break;
        case kCmdUpload: {
            // captures is tested too, so that a capture too large to store is not taken a second
            // time.
            if (image_.empty() && captures == 0) TakeImage();
            Put16(result, imageWidth);
            Put16(result + 2, imageHeight);
            resultLength = 4;
            imageReady_ = true;
            if (transport == Transport::Serial) {
                const uint64_t n = uint64_t{imageWidth} * imageHeight;
                std::vector<uint8_t> chunk(kChunk + 2);
                int32_t index = 0;
                // With 512-byte chunks, a 152 x 200 image (30400 bytes) gives 60 packets, the last
                // holding 192 pixels. The index lets a fault pick out one packet.
                for (uint64_t at = 0; at < n; at += kChunk, ++index) {
                    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(kChunk, n - at));
                    chunk[0] = chunk[1] = 0;  // two bytes the host does not interpret
                    for (uint32_t i = 0; i < count; ++i) chunk[2 + i] = ImageByte(at + i);
                    data.push_back(MakeData(0, chunk.data(), count + 2, index));
                }
            }
            break;
        }
        case kCmdMode: mode = Get16(command + 8); break;
        default:
            if (code_ != 37) status = kStatusUnknownCommand;
            break;
    }
    // The check below reads the status back from the finished packet, so an injected Status fault
    // withholds the data just as an unknown command would.
    Packet reply = MakeReply(command, status, result, resultLength);
    // Data follows only a reply that says done.
    if (Get16(reply.bytes.data() + 8) != 0) data.clear();
    std::vector<Packet> answer;
    if (Find(Stage::Reply, FaultKind::ForeignReply)) {
        // The copy goes out ahead of the real reply and is sealed again because its address byte
        // changed.
        Packet foreign = reply;
        foreign.bytes[3] = static_cast<uint8_t>(host_ + 1);
        Seal(foreign.bytes);
        answer.push_back(foreign);
    }
    answer.push_back(reply);

    if (transport == Transport::Usb) {
        replies_.assign(answer.begin(), answer.end());
        replyFillersLeft_ = replyFillers;
        data_.assign(data.begin(), data.end());
        return;
    }
    // Serial: the whole answer goes out as one byte stream, up to a packet that
    // never comes or is cut short.
    std::vector<std::pair<const Packet*, Stage>> stream;
    for (const Packet& a : answer) stream.emplace_back(&a, Stage::Reply);
    for (const Packet& d : data) stream.emplace_back(&d, Stage::Data);
    for (const auto& [p, stage] : stream) {
        if (p->neverReady) return;
        // A ShortTransfer fault ends the stream even when its value covers the whole packet.
        const Fault* cut = Find(stage, FaultKind::ShortTransfer, p->index);
        const size_t n = cut ? std::min<size_t>(cut->value, p->bytes.size()) : p->bytes.size();
        output_.insert(output_.end(), p->bytes.begin(), p->bytes.begin() + static_cast<std::ptrdiff_t>(n));
        if (cut) return;
    }
}

}  // namespace quorvane::sim
