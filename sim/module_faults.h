// SPDX-License-Identifier: Apache-2.0
// The faults the virtual module commits on request: where one strikes (a
// stage of the exchange, a command, a packet of a data train) and what it does.
#pragma once

#include <cstdint>

namespace quorvane::sim {

// Where a fault strikes.
enum class Stage : uint8_t {
    Send,       // the request that carries the command to the module (USB)
    Reply,      // the reply packet, and the request that carries it
    Data,       // a data packet (index: its place in the train), and the head request
    DataBody,   // the request that carries the rest of a data packet (USB)
    ImageHalf,  // the raw image half (index 0 or 1) (USB)
};

enum class FaultKind : uint8_t {
    // Packet faults (Reply, Data).
    NeverReady,     // filler forever (USB); nothing is sent (serial)
    BadChecksum,    // the stored checksum is one off
    WrongEcho,      // bytes 4-5 carry another command code (checksum right)
    WrongStart,     // a wrong start word (checksum right)
    ForeignReply,   // a reply addressed to another node comes first, then the real one
    Status,         // the status word is value
    Length,         // Reply of CMD_GET_INFO: the block length is value; Data: a packet of L = value
    // Request faults (any stage).
    ScsiError,      // the request ends with SCSI status value (0 means check condition)
    ShortTransfer,  // only value bytes are transferred (a command cut short gets no answer;
                    // serial: sent, then silence)
    SystemError,    // the system call fails
};

struct Fault {
    uint16_t command = 0;   // 0: every command
    Stage stage = Stage::Reply;
    FaultKind kind = FaultKind::NeverReady;
    uint32_t value = 0;
    int32_t index = -1;     // Data, ImageHalf: which one; -1 every one

    static Fault Reply(uint16_t command, FaultKind kind, uint32_t value = 0) {
        return {command, Stage::Reply, kind, value, -1};
    }
    static Fault Data(uint16_t command, FaultKind kind, uint32_t value = 0, int32_t index = -1) {
        return {command, Stage::Data, kind, value, index};
    }
    static Fault At(Stage stage, uint16_t command, FaultKind kind, uint32_t value = 0, int32_t index = -1) {
        return {command, stage, kind, value, index};
    }
};

}  // namespace quorvane::sim
