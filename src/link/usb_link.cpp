// SPDX-License-Identifier: Apache-2.0
#include "link/usb_link.h"

#include <cstring>

#include "core/byte_order.h"
#include "link/notify.h"
#include "link/packet.h"

namespace quorvane {

namespace {

// Carries commands, replies, data packets and images over six-byte vendor SCSI requests, all
// issued by PassThroughRequest. SendCommandScsi writes the command from the shared packet buffer,
// and PollResponseScsi and ReceiveDataScsi then read into that same buffer, so each step
// overwrites what the one before left there. Both readers repeat a request while the answer is
// pure filler, up to the poll limit of the code. Images go straight to the caller's memory.
constexpr uint8_t kSendCommandCdb[6] = {kVendorOperation, kFunctionSendCommand, 0, 0, kCommandPacketSize, 0};
constexpr uint8_t kPollResponseCdb[6] = {kVendorOperation, kFunctionPollResponse, 0, 0, 0, 0};
constexpr uint8_t kDataHeadCdb[6] = {kVendorOperation, kFunctionDataHead, 0, 0, 0, 0};
constexpr uint8_t kDataBodyCdb[6] = {kVendorOperation, kFunctionDataBody, 0, 0, 0, 0};
// The third byte selects the half: 0 for the first, 1 for the second.
constexpr uint8_t kImageHalfCdb[2][6] = {{kVendorOperation, kFunctionImageHalf, 0, 0, 0, 0},
                                         {kVendorOperation, kFunctionImageHalf, 1, 0, 0, 0}};

// A single differing byte makes the answer count as real.
bool AllFiller(const uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (bytes[i] != NoReplyFiller) return false;
    return true;
}

// A read that brought fewer bytes than asked leaves stale bytes in place of
// the missing ones, so it counts as failed.
bool ReadExactly(OsHandle drive, const uint8_t (&cdb)[6], uint8_t* data, uint32_t count, uint32_t timeoutSeconds) {
    uint32_t length = count;
    return PassThroughRequest(drive, cdb, data, length, DataDirection::FromDevice, timeoutSeconds) && length == count;
}

}  // namespace

bool PassThroughRequest(OsHandle drive, const uint8_t (&cdb)[6], uint8_t* data, uint32_t& length,
                        DataDirection direction, uint32_t timeoutSeconds) {
    if (drive == kInvalidHandle || drive == kNullHandle) return false;
    ScsiRequest request;
    std::memcpy(request.cdb, cdb, sizeof cdb);
    request.direction = direction;
    request.data = data;
    request.length = length;
    request.timeoutSeconds = timeoutSeconds;
    const bool ok = CurrentPlatform().PassThrough(drive, request);
    // On reads the count is updated even when the request fails; on writes it keeps the size asked
    // for.
    if (direction == DataDirection::FromDevice) length = request.transferred;
    return ok && request.scsiStatus == 0;
}

bool SendCommandScsi(OsHandle drive) {
    NotifyLink(kNotifyCommandWrite);
    uint32_t length = kCommandPacketSize;
    return PassThroughRequest(drive, kSendCommandCdb, SharedPacketBuffer().bytes, length, DataDirection::ToDevice,
                              kSendTimeoutSeconds);
}

bool PollResponseScsi(OsHandle drive, uint16_t code) {
    PacketBuffer& buffer = SharedPacketBuffer();
    Platform& os = CurrentPlatform();
    const uint32_t limit = UsbReplyPollLimit(code);
    const uint32_t timeout = UsbReplyTimeoutSeconds(code);
    uint32_t polls = 0;
    for (;;) {
        // Short replies are not rejected here, so clearing makes missing bytes read as zero
        // instead of remnants of the command or an earlier poll.
        std::memset(buffer.bytes, 0, kPacketBufferSize);
        // Set anew each round, because the request overwrites it with the bytes transferred.
        uint32_t length = kCommandPacketSize;
        if (!PassThroughRequest(drive, kPollResponseCdb, buffer.bytes, length, DataDirection::FromDevice, timeout))
            return false;
        os.SleepMs(kPollPauseMs);
        // With a limit of 3, the first three answers are examined; a fourth read ends the polling
        // without being looked at.
        if (++polls > limit) return false;
        if (AllFiller(buffer.bytes, kCommandPacketSize)) continue;
        NotifyLink(kNotifyPacketRead);
        buffer.length = length;
        if (ReadLe16(buffer.bytes) != kResponseStart) return false;
        return VerifyPacket(buffer.bytes, kCommandPacketSize, code);
    }
}

bool ReceiveDataScsi(OsHandle drive, uint16_t code) {
    PacketBuffer& buffer = SharedPacketBuffer();
    Platform& os = CurrentPlatform();
    const uint32_t limit = UsbReplyPollLimit(code);
    uint32_t polls = 0;
    for (;;) {
        // A failed or short read ends the receipt at once; only an all-filler head is asked for
        // again.
        if (!ReadExactly(drive, kDataHeadCdb, buffer.bytes, kDataHeadSize, kDataHeadTimeoutSeconds)) return false;
        os.SleepMs(kPollPauseMs);
        if (++polls > limit) return false;
        if (!AllFiller(buffer.bytes, kDataHeadSize)) break;
    }
    const uint32_t length = ReadLe16(buffer.bytes + kPacketLength);
    // An announced length that would run past the buffer ends the receipt
    // before anything more is read.
    if (length + kDataFrameSize > kPacketBufferSize) return false;
    // The body lands directly behind the head, so VerifyPacket sees one contiguous packet. Two
    // bytes beyond the announced length are read with it.
    if (!ReadExactly(drive, kDataBodyCdb, buffer.bytes + kDataHeadSize, length + 2, kDataBodyTimeoutSeconds))
        return false;
    NotifyLink(kNotifyPacketRead);
    buffer.length = length + kDataFrameSize;
    if (ReadLe16(buffer.bytes) != kDataStart) return false;
    return VerifyPacket(buffer.bytes, buffer.length, code);
}

bool ReadImageScsi(OsHandle drive, uint8_t* destination, uint32_t count) {
    // For a count of 5, half is 2: bytes 0..1 and 2..3 are filled and byte 4 stays as it was.
    const uint32_t half = count / 2;
    // The second half is requested only after the first arrived in full; on failure the
    // destination may be partly written.
    return ReadExactly(drive, kImageHalfCdb[0], destination, half, kImageTimeoutSeconds) &&
           ReadExactly(drive, kImageHalfCdb[1], destination + half, half, kImageTimeoutSeconds);
}

}  // namespace quorvane
