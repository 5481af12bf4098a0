// SPDX-License-Identifier: Apache-2.0
// The one pattern of every command: build, exchange on the active transport,
// read the status word.
#include "link/communication.h"
#include "link/packet.h"
#include "link/serial/serial_exchange.h"
#include "link/usb_link.h"
#include "module/module.h"

namespace quorvane {

namespace {

// Builds each command in the shared packet buffer, exchanges it over the transport the link has
// selected, and leaves the reply in that same buffer. A caller must therefore read a reply before
// it starts the next command or receive. False means the packet was not built or the exchange
// failed; CommandResult also judges the status word, while SimpleCommand leaves that to its
// caller.
bool Exchange(uint16_t code, const uint8_t* data, uint32_t dataLength) {
    CCommunication& link = Link();
    PacketBuffer& buffer = SharedPacketBuffer();
    if (!BuildCommand(buffer, code, link.hostAddress, link.moduleAddress, data, dataLength)) return false;
    if (link.transport == kTransportUsbStorage)
        return SendCommandScsi(link.driveHandle) && PollResponseScsi(link.driveHandle, code);
    return SerialExchange(code, link.hostAddress);
}

}  // namespace

bool SimpleCommand(uint16_t code) { return Exchange(code, nullptr, 0); }

ModuleResult CommandResult(uint16_t code, const uint8_t* data, uint32_t dataLength) {
    if (!Exchange(code, data, dataLength)) return ModuleResult::LinkFailure();
    return ModuleResult::FromStatus(PacketStatus(SharedPacketBuffer().bytes));
}

bool ReceiveData(uint16_t code) {
    CCommunication& link = Link();
    if (link.transport == kTransportUsbStorage) return ReceiveDataScsi(link.driveHandle, code);
    return ReceiveDataSerial(code);
}

}  // namespace quorvane
