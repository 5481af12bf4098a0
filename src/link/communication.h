// SPDX-License-Identifier: Apache-2.0
// The library's link state: which transport carries packets, the addresses,
// and the handle that reaches the module; the open and close routines and
// the drive scan that finds the module.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace quorvane {

enum TransportKind : int32_t {
    kTransportSerial = 0,      // the serial port (CSerial)
    kTransportUsbStorage = 1,  // the raw USB storage drive
};

// The class name is the one the module's protocol documents for the link
// object, so it keeps it.
class CCommunication {
public:
    CCommunication() = default;
    CCommunication(const CCommunication&) = delete;
    CCommunication& operator=(const CCommunication&) = delete;
    virtual ~CCommunication() = default;

    TransportKind transport = kTransportSerial;
    uint8_t hostAddress = 0;              // byte 2 of command packets
    uint8_t moduleAddress = 0;            // byte 3 of command packets
    OsHandle progressWindow = kNullHandle;  // serial upload progress; nothing in the library sets it
    OsHandle driveHandle = kInvalidHandle;  // the open USB drive
};

// The library's one link object (kept with all the library's state, src/api/library_state.cpp). At load: serial transport, no port open.
CCommunication& Link();

// The open routine: selects the USB transport and scans for the module.
// True when a module answered; otherwise the link is closed.
bool OpenLink(uint8_t moduleAddress);

// The close routine: closes what the selected transport holds. The transport
// stays as it is, so later exchanges fail at once.
void CloseLink();

// Scans drive letters C..Z for the first removable or CD-ROM drive whose raw
// device opens and answers the probe with status 0, and keeps its handle.
bool FindUsbModule(uint8_t moduleAddress);

}  // namespace quorvane
