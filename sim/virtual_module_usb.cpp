// SPDX-License-Identifier: Apache-2.0
// The virtual module over USB: the vendor command blocks that carry a command
// in, poll for its reply, read a data packet's head and body, and read the
// two raw image halves, each with the request faults asked for.
#include <algorithm>
#include <cstring>

#include "sim/module_protocol.h"
#include "sim/virtual_module.h"

namespace quorvane::sim {

using namespace protocol;

// Answers the host's vendor requests from the state that OnCommand leaves behind. A command is
// sent in, its reply is polled for, then each data packet is read as a head and a body, or the
// image as two halves. RequestFault decides how a request ends, and the packet queues and the
// headRead_ and imageReady_ flags decide what it may fetch.
ScsiAnswer VirtualModule::RequestFault(Stage stage, int32_t index, uint32_t asked) const {
    // When several faults match, a system error hides a SCSI error, which hides a short transfer.
    if (Find(stage, FaultKind::SystemError, index)) return {false, 0, 0};
    if (const Fault* f = Find(stage, FaultKind::ScsiError, index))
        return {true, f->value ? static_cast<uint8_t>(f->value) : kCheckCondition, 0};
    if (const Fault* f = Find(stage, FaultKind::ShortTransfer, index))
        return {true, 0, std::min(f->value, asked)};
    return {true, 0, asked};
}

ScsiAnswer VirtualModule::Execute(const ScsiRequest& r) {
    std::array<uint8_t, 6> cdb;
    std::memcpy(cdb.data(), r.cdb, 6);
    // Recorded before any check, so Requests also counts the blocks that are refused.
    cdbs.push_back(cdb);
    if (r.cdb[0] != 0xEF) return {true, kCheckCondition, 0};
    const bool fromDevice = r.direction == DataDirection::FromDevice;
    auto filler = [&r] {
        // "Not ready yet" is a successful transfer full of filler, so the host has to tell it from
        // an answer by content.
        if (r.data) std::memset(r.data, kFiller, r.length);
        return ScsiAnswer{true, 0, r.length};
    };
    // Copies bytes to the host as far as the request's fault lets them go.
    auto deliver = [&r](const uint8_t* bytes, size_t available, ScsiAnswer answer) {
        if (!answer.systemOk || answer.scsiStatus != 0) return answer;
        // Reports no more than exists: a 64-byte poll for a 26-byte reply transfers 26.
        answer.transferred = static_cast<uint32_t>(std::min<size_t>(answer.transferred, available));
        if (answer.transferred) std::memcpy(r.data, bytes, answer.transferred);
        return answer;
    };
    switch (r.cdb[1]) {
        case 0x11: {
            if (fromDevice || r.length < kPacket || !r.data) return {true, kCheckCondition, 0};
            // Set ahead of OnCommand so that a Send fault tied to this command is found.
            code_ = Get16(r.data + 4);
            ScsiAnswer a = RequestFault(Stage::Send, -1, r.length);
            // A failed send never reaches OnCommand: the command is not recorded and the earlier
            // answer stays queued.
            if (!a.systemOk || a.scsiStatus != 0) return a;
            if (a.transferred < kPacket) {
                // Part of a command arrived: like any malformed command, no answer.
                replies_.clear();
                data_.clear();
                return a;
            }
            OnCommand(r.data, Transport::Usb);
            return a;
        }
        case 0x12: {
            if (!fromDevice) return {true, kCheckCondition, 0};
            if (replies_.empty() || replies_.front().neverReady) return filler();
            // With replyFillers at 2, two polls get filler and the third gets the reply.
            if (replyFillersLeft_ > 0) {
                --replyFillersLeft_;
                return filler();
            }
            const ScsiAnswer a = RequestFault(Stage::Reply, -1, r.length);
            // A copy, because pop_front destroys the queued packet before it is delivered. After a
            // failed request the reply stays queued for the next poll.
            const Packet p = replies_.front();
            if (a.systemOk && a.scsiStatus == 0) replies_.pop_front();
            return deliver(p.bytes.data(), p.bytes.size(), a);
        }
        case 0x14: {
            if (!fromDevice) return {true, kCheckCondition, 0};
            if (data_.empty() || data_.front().neverReady || headRead_) return filler();
            Packet& p = data_.front();
            if (p.fillers > 0) {
                --p.fillers;
                return filler();
            }
            const ScsiAnswer a = RequestFault(Stage::Data, p.index, r.length);
            // The packet stays queued until its body is read; until then further head reads get
            // filler.
            if (a.systemOk && a.scsiStatus == 0) headRead_ = true;
            return deliver(p.bytes.data(), std::min<size_t>(8, p.bytes.size()), a);
        }
        case 0x15: {
            if (!fromDevice || !headRead_ || data_.empty()) return {true, kCheckCondition, 0};
            const Packet p = data_.front();
            // Removed before the fault is looked up, so a failed body read uses up the packet,
            // unlike a failed reply poll.
            data_.pop_front();
            headRead_ = false;
            const ScsiAnswer a = RequestFault(Stage::DataBody, p.index, r.length);
            return deliver(p.bytes.data() + 8, p.bytes.size() - 8, a);
        }
        case 0x17: {
            if (!fromDevice || !imageReady_ || r.cdb[2] > 1) return {true, kCheckCondition, 0};
            const int32_t half = r.cdb[2];
            // For 152 x 200 each half is 15200 bytes, and half 1 starts at offset 15200. Reading
            // does not clear imageReady_, so halves can be read again and in either order.
            const uint64_t h = uint64_t{imageWidth} * imageHeight / 2;
            ScsiAnswer a = RequestFault(Stage::ImageHalf, half, r.length);
            if (!a.systemOk || a.scsiStatus != 0) return a;
            for (uint32_t i = 0; i < a.transferred; ++i) r.data[i] = ImageByte(uint64_t(half) * h + i);
            return a;
        }
        default: return {true, kCheckCondition, 0};
    }
}

}  // namespace quorvane::sim
