// SPDX-License-Identifier: Apache-2.0
// What sits at the far end of the platform's two device seams: a SCSI target
// behind a drive letter and a peer at the other end of a serial line. The
// virtual platform holds them; the virtual module (and the tests' own stand-ins)
// implement them.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/platform.h"

namespace quorvane::sim {

// What a device answers one pass-through request.
struct ScsiAnswer {
    bool systemOk = true;         // false: the system call itself fails
    uint8_t scsiStatus = 0;
    uint32_t transferred = 0;
};

// SCSI status of a rejected command.
inline constexpr uint8_t kCheckCondition = 0x02;

// Anything behind a drive letter that takes SCSI requests.
class ScsiTarget {
public:
    virtual ~ScsiTarget() = default;
    virtual ScsiAnswer Execute(const ScsiRequest& request) = 0;
};

// Anything at the far end of a serial line.
class SerialPeer {
public:
    virtual ~SerialPeer() = default;
    // The host wrote bytes; returns how many the peer took (fewer: the line
    // does not drain).
    virtual uint32_t Receive(const uint8_t* data, uint32_t length) = 0;
    // Bytes waiting for the host, and taking up to length of them.
    virtual uint32_t Available() = 0;
    virtual uint32_t Send(uint8_t* out, uint32_t length) = 0;
    virtual void Purge() = 0;
};

// A serial peer driven by hand: bytes queued for the host, and what the host wrote.
class BufferPeer final : public SerialPeer {
public:
    std::deque<uint8_t> toHost;
    std::vector<uint8_t> fromHost;
    bool drains = true;           // false: writes never leave the port
    int purges = 0;

    uint32_t Receive(const uint8_t* data, uint32_t length) override;
    uint32_t Available() override { return static_cast<uint32_t>(toHost.size()); }
    uint32_t Send(uint8_t* out, uint32_t length) override;
    void Purge() override;
};

}  // namespace quorvane::sim
