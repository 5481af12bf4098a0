// SPDX-License-Identifier: Apache-2.0
#include "link/serial/serial_exchange.h"

#include "core/byte_order.h"
#include "link/notify.h"
#include "link/packet.h"
#include "link/serial/serial_port.h"

namespace quorvane {

// Sends the command already built in the shared buffer and reads the reply over it, so the command
// is gone afterwards. Replies and data packets both come in through ReadSerialBytes, which leaves
// the cause of a failure in lastError. Data packets are read in two parts, because the head tells
// how long the rest is.
bool SerialExchange(uint16_t code, uint8_t hostAddress) {
    CSerial& serial = Serial();
    Platform& os = CurrentPlatform();
    PacketBuffer& buffer = SharedPacketBuffer();
    serial.lastError = 0;
    if (serial.port == kNullHandle)
        serial.lastError = kSerialNotOpen;  // the write below fails on it
    else
        os.PurgeSerial(serial.port);
    NotifyLink(kNotifyCommandWrite);
    if (serial.WriteData(buffer.bytes, kCommandPacketSize, nullptr, nullptr, kSerialWriteTimeoutMs) != 0) return false;
    const uint32_t timeout = SerialReplyTimeoutMs(code);
    for (;;) {
        // Each skipped reply starts a new wait, so the time-out bounds a read and not the whole
        // exchange.
        if (!ReadSerialBytes(buffer.bytes, kCommandPacketSize, timeout)) return false;
        NotifyLink(kNotifyPacketRead);
        buffer.length = kCommandPacketSize;
        if (ReadLe16(buffer.bytes) != kResponseStart || !VerifyPacket(buffer.bytes, kCommandPacketSize, code))
            return false;
        // A reply meant for another node on the line: read the next one.
        if (buffer.bytes[kPacketDestination] == hostAddress) return true;
    }
}

// Repeats reads until count bytes are in; a short read moves the destination on by what arrived.
// The time-out applies to each pending read, not to the total.
bool ReadSerialBytes(uint8_t* destination, uint32_t count, uint32_t timeoutMs) {
    CSerial& serial = Serial();
    Platform& os = CurrentPlatform();
    if (serial.port == kNullHandle) {
        serial.lastError = kSerialNotOpen;
        return false;
    }
    // Without an event the read cannot be waited on for a limited time, so only an infinite wait
    // is accepted.
    if (serial.readEvent == kNullHandle && timeoutMs != kInfiniteWait) {
        serial.lastError = kSerialInvalidFunction;
        return false;
    }
    uint32_t total = 0;
    while (total < count) {
        SerialOverlapped io;
        io.event = serial.readEvent;
        SerialOverlapped* overlapped = serial.readEvent != kNullHandle ? &io : nullptr;
        const IoOutcome started = os.StartSerialRead(serial.port, destination + total, count - total, overlapped);
        uint32_t received = 0;
        if (started.state == IoState::Done) {
            if (overlapped) os.RaiseSignal(io.event);
            received = started.transferred;
        } else if (started.state == IoState::Pending && overlapped) {
            if (!os.WaitSignal(io.event, timeoutMs)) {
                // io lives in this loop pass, so the pending read is cancelled before leaving it.
                os.CancelSerialIo(serial.port, &io);
                serial.lastError = kSerialTimedOut;
                return false;
            }
            const IoOutcome finished = os.FinishSerialIo(serial.port, io);
            if (finished.state != IoState::Done) {
                serial.lastError = static_cast<int32_t>(finished.error);
                return false;
            }
            received = finished.transferred;
        } else {
            serial.lastError = static_cast<int32_t>(started.error);
            return false;
        }
        total += received;
    }
    return true;
}

bool ReceiveDataSerial(uint16_t code) {
    PacketBuffer& buffer = SharedPacketBuffer();
    bool read = ReadSerialBytes(buffer.bytes, kDataHeadSize, kSerialDataTimeoutMs);
    if (read) {
        // The largest length that fits is 65526, as 65526 + 10 = 65536; 65527 is refused.
        const uint32_t length = ReadLe16(buffer.bytes + kPacketLength);
        // An announced length that would run past the buffer ends the receipt
        // before anything more is read.
        if (length + kDataFrameSize > kPacketBufferSize) return false;
        // The payload, status word and checksum follow the 8-byte head: for L = 4, 6 more bytes
        // make 14 = L + 10.
        read = ReadSerialBytes(buffer.bytes + kDataHeadSize, length + 2, kSerialDataTimeoutMs);
    }
    if (!read) {
        CurrentPlatform().ShowWarning(kCheckConnectionText, kCheckConnectionCaption);
        return false;
    }
    NotifyLink(kNotifyPacketRead);
    const uint32_t length = ReadLe16(buffer.bytes + kPacketLength);
    buffer.length = length + kDataFrameSize;
    // Checked only once the whole packet is in, so a wrong start word fails without the connection
    // warning.
    if (ReadLe16(buffer.bytes) != kDataStart) return false;
    return VerifyPacket(buffer.bytes, buffer.length, code);
}

}  // namespace quorvane
