// SPDX-License-Identifier: Apache-2.0
#include "link/communication.h"

#include "link/serial/serial_port.h"

namespace quorvane {

bool OpenLink(uint8_t moduleAddress) {
    CCommunication& link = Link();
    CSerial& serial = Serial();
    serial.lastError = 0;
    serial.ClosePort();
    // A drive still open from an earlier open is closed first, so a new scan
    // never loses its handle.
    if (link.transport == kTransportUsbStorage) CloseLink();
    link.hostAddress = 0;
    link.moduleAddress = moduleAddress;
    link.transport = kTransportUsbStorage;
    if (FindUsbModule(moduleAddress)) return true;
    CloseLink();
    return false;
}

void CloseLink() {
    CCommunication& link = Link();
    if (link.transport == kTransportSerial) {
        CSerial& serial = Serial();
        serial.lastError = 0;
        serial.ClosePort();
        return;
    }
    if (link.driveHandle != kNullHandle && link.driveHandle != kInvalidHandle) {
        CurrentPlatform().CloseDrive(link.driveHandle);
        link.driveHandle = kInvalidHandle;
    }
}

}  // namespace quorvane
