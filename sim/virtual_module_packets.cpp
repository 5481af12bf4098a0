// SPDX-License-Identifier: Apache-2.0
// The virtual module's packets: a reply or a data packet for the command being
// answered, with the faults asked for at its stage applied.
#include <algorithm>
#include <cstring>
#include <utility>

#include "sim/module_protocol.h"
#include "sim/virtual_module.h"

namespace quorvane::sim {

using namespace protocol;

// Builds the packets of an answer and spoils them on request. MakeReply and MakeData lay out a
// correct packet from the command being answered, then pass it to ApplyPacketFaults, which looks
// up each kind of fault with Find and seals the packet. The command code and addresses must
// already be stored in the module.
const Fault* VirtualModule::Find(Stage stage, FaultKind kind, int32_t index) const {
    // The first matching row wins, so order matters when rows overlap. Command 0 matches any
    // command, and a negative index any packet.
    for (const Fault& f : faults)
        if (f.stage == stage && f.kind == kind && (f.command == 0 || f.command == code_) &&
            (f.index < 0 || f.index == index))
            return &f;
    return nullptr;
}

VirtualModule::Packet VirtualModule::MakeReply(const uint8_t* command, uint16_t status, const uint8_t* result,
                                               uint32_t resultLength) {
    Packet p;
    p.bytes.assign(kPacket, 0);
    uint8_t* b = p.bytes.data();
    b[0] = 0xAA;
    b[1] = 0x55;
    b[2] = command[3];
    b[3] = command[2];
    Put16(b + 4, code_);
    // The length counts the two status bytes as well: a 4-byte upload result gives 6.
    Put16(b + 6, 2 + resultLength);
    Put16(b + 8, status);
    if (resultLength) std::memcpy(b + 10, result, std::min<uint32_t>(resultLength, 14));
    ApplyPacketFaults(p, Stage::Reply);
    return p;
}

VirtualModule::Packet VirtualModule::MakeData(uint16_t status, const uint8_t* payload, uint32_t payloadLength,
                                              int32_t index) {
    Packet p;
    // Set before the faults are applied, since those are looked up by packet index.
    p.index = index;
    p.fillers = dataFillers;
    // Ten header bytes, the payload and a two-byte checksum: a 514-byte payload makes 526 bytes
    // with a length field of 516.
    p.bytes.assign(10 + 2 + payloadLength, 0);
    uint8_t* b = p.bytes.data();
    b[0] = 0xA5;
    b[1] = 0x5A;
    b[2] = self_;
    b[3] = host_;
    Put16(b + 4, code_);
    Put16(b + 6, 2 + payloadLength);
    Put16(b + 8, status);
    if (payloadLength) std::memcpy(b + 10, payload, payloadLength);
    ApplyPacketFaults(p, Stage::Data);
    return p;
}

void VirtualModule::ApplyPacketFaults(Packet& p, Stage stage) {
    if (const Fault* f = Find(stage, FaultKind::Length, p.index)) {
        if (stage == Stage::Data) {
            // A well-formed packet of the announced length: cut or zero-padded.
            p.bytes.resize(size_t{f->value} + 10, 0);
            Put16(p.bytes.data() + 6, f->value);
        } else if (code_ == kCmdInfo) {
            Put16(p.bytes.data() + 10, f->value);
        }
    }
    // Taken only now, because the resize above may have moved the bytes.
    uint8_t* b = p.bytes.data();
    if (const Fault* f = Find(stage, FaultKind::Status, p.index)) Put16(b + 8, f->value);
    if (Find(stage, FaultKind::WrongEcho, p.index)) Put16(b + 4, static_cast<uint32_t>(code_) + 1);
    if (Find(stage, FaultKind::WrongStart, p.index)) std::swap(b[0], b[1]);
    // The faults above end up under a valid checksum; BadChecksum has to come after sealing or it
    // would be overwritten.
    Seal(p.bytes);
    if (Find(stage, FaultKind::BadChecksum, p.index)) ++p.bytes[p.bytes.size() - 2];
    p.neverReady = Find(stage, FaultKind::NeverReady, p.index) != nullptr;
}

}  // namespace quorvane::sim
