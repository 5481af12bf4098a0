// SPDX-License-Identifier: Apache-2.0
#include "link/serial/serial_port.h"

namespace quorvane {

// Drives one serial port through the Platform layer and keeps each outcome in lastError. OpenPort
// acquires the port handle and, on request, two events; the configure calls then adjust the open
// port, and CloseHandles releases everything. Reads, writes and event waits all pass through
// Overlapped, which starts the operation and either waits for it on the port's own event or leaves
// completion to a caller who supplied an overlapped structure. A null port handle marks the closed
// state, which the other operations test before touching the system. The destructor closes a port
// that is still open.
CSerial::~CSerial() {
    if (port != kNullHandle) {
        lastError = 0;
        CloseHandles();
    }
}

// Needs an open port, since the port handle is closed without a test; the destructor, ClosePort
// and OpenPort each make sure of that first. The events may be null, which lets OpenPort use it to
// undo a half-finished open. Leaves lastError alone.
void CSerial::CloseHandles() {
    Platform& os = CurrentPlatform();
    if (writeEvent != kNullHandle) os.CloseSignal(writeEvent);
    if (readEvent != kNullHandle) os.CloseSignal(readEvent);
    os.CloseSerialPort(port);
    writeEvent = kNullHandle;
    readEvent = kNullHandle;
    port = kNullHandle;
}

int32_t CSerial::OpenPort(const wchar_t* name, uint32_t inputQueue, uint32_t outputQueue, bool overlapped) {
    lastError = 0;
    // An open port is left untouched, with its handles and settings, and the second open is
    // refused.
    if (port != kNullHandle) return lastError = kSerialAlreadyOpen;
    Platform& os = CurrentPlatform();
    uint32_t error = 0;
    // Always opened for overlapped I/O, whatever the caller's flag says.
    const OsHandle opened = os.OpenSerialPort(name, error);
    if (opened == kNullHandle) return lastError = static_cast<int32_t>(error);
    port = opened;
    if (overlapped) {
        writeEvent = os.CreateSignal(error);
        // The second event is attempted only after the first succeeded, so error still holds the
        // code of the creation that failed.
        if (writeEvent != kNullHandle) readEvent = os.CreateSignal(error);
        if (writeEvent == kNullHandle || readEvent == kNullHandle) {
            CloseHandles();
            return lastError = static_cast<int32_t>(error);
        }
    }
    // Both sizes zero keep the driver's own queues; one nonzero size is enough to send both
    // values.
    if (inputQueue != 0 || outputQueue != 0) {
        error = os.SetSerialQueues(port, inputQueue, outputQueue);
        if (error != 0) {
            // ClosePort resets lastError to 0, so the failure code is kept in the local error and
            // recorded afterwards.
            ClosePort();
            return lastError = static_cast<int32_t>(error);
        }
    }
    SetEventMask(kSerialOpenEventMask);
    ConfigureReadTimeouts(0);
    os.ApplyDefaultSerialConfig(name, port);
    return lastError;
}

int32_t CSerial::ClosePort() {
    lastError = 0;
    // Closing a closed port succeeds, so repeated calls do no harm.
    if (port == kNullHandle) return 0;
    CloseHandles();
    return 0;
}

int32_t CSerial::ConfigureLine(uint32_t baudRate, uint8_t byteSize, uint8_t parity, uint8_t stopBits) {
    lastError = 0;
    if (port == kNullHandle) return lastError = kSerialNotOpen;
    Platform& os = CurrentPlatform();
    SerialLine line;
    // The current settings are read first and only the line format is changed, so the flow control
    // chosen through ConfigureFlowControl survives.
    uint32_t error = os.GetSerialLine(port, line);
    if (error == 0) {
        line.baudRate = baudRate;
        line.byteSize = byteSize;
        line.parity = parity;
        line.stopBits = stopBits;
        // Parity checking follows the parity mode: 0 turns it off, any other value turns it on.
        line.parityCheck = parity != 0;
        error = os.SetSerialLine(port, line);
    }
    return lastError = static_cast<int32_t>(error);
}

int32_t CSerial::SetEventMask(uint32_t mask) {
    lastError = 0;
    if (port == kNullHandle) return lastError = kSerialNotOpen;
    const uint32_t error = CurrentPlatform().SetSerialEventMask(port, mask);
    // Updated only on success, so eventMask keeps the last mask the system accepted.
    if (error == 0) eventMask = mask;
    return lastError = static_cast<int32_t>(error);
}

int32_t CSerial::WaitForEvent(SerialOverlapped* overlapped, uint32_t timeoutMs) {
    return Overlapped(Op::Wait, nullptr, nullptr, 0, nullptr, overlapped, timeoutMs);
}

int32_t CSerial::ConfigureFlowControl(int32_t mode) {
    lastError = 0;
    // The mode is checked before the port, so a bad mode on a closed port reports
    // kSerialInvalidArgument rather than kSerialNotOpen.
    if (mode < 0 || mode > 2) return lastError = kSerialInvalidArgument;
    if (port == kNullHandle) return lastError = kSerialNotOpen;
    Platform& os = CurrentPlatform();
    SerialLine line;
    uint32_t error = os.GetSerialLine(port, line);
    if (error == 0) {
        const bool hardware = mode == 1;
        const bool software = mode == 2;
        line.outCtsFlow = hardware;
        line.outDsrFlow = hardware;
        // Modes 0 and 2 both disable DTR and RTS; only mode 1 hands the two lines to the
        // handshake.
        line.dtrControl = hardware ? kDtrHandshake : kDtrDisable;
        line.rtsControl = hardware ? kRtsHandshake : kRtsDisable;
        line.xonXoffOut = software;
        line.xonXoffIn = software;
        error = os.SetSerialLine(port, line);
    }
    return lastError = static_cast<int32_t>(error);
}

int32_t CSerial::ConfigureReadTimeouts(int32_t mode) {
    lastError = 0;
    if (mode != 0 && mode != 1) return lastError = kSerialInvalidArgument;
    if (port == kNullHandle) return lastError = kSerialNotOpen;
    Platform& os = CurrentPlatform();
    SerialTimeouts timeouts;
    uint32_t error = os.GetSerialTimeouts(port, timeouts);
    if (error == 0) {
        // Mode 0 limits the gap between bytes to 30 ms, while mode 1 sets no interval. The totals
        // are zero in both, so the overall limit on a read comes from the timeoutMs given to
        // Overlapped. The write time-outs stay as read.
        timeouts.readInterval = mode == 0 ? kSerialReadInterval : 0;
        timeouts.readTotalMultiplier = 0;
        timeouts.readTotalConstant = 0;
        error = os.SetSerialTimeouts(port, timeouts);
    }
    return lastError = static_cast<int32_t>(error);
}

int32_t CSerial::WriteData(const uint8_t* data, uint32_t length, uint32_t* written, SerialOverlapped* overlapped,
                           uint32_t timeoutMs) {
    return Overlapped(Op::Write, nullptr, data, length, written, overlapped, timeoutMs);
}

int32_t CSerial::ReadData(uint8_t* data, uint32_t length, uint32_t* read, SerialOverlapped* overlapped,
                          uint32_t timeoutMs) {
    return Overlapped(Op::Read, data, nullptr, length, read, overlapped, timeoutMs);
}

// The pattern shared by reads, writes and event waits.
int32_t CSerial::Overlapped(Op op, uint8_t* in, const uint8_t* out, uint32_t length, uint32_t* transferred,
                            SerialOverlapped* overlapped, uint32_t timeoutMs) {
    lastError = 0;
    if (port == kNullHandle) return lastError = kSerialNotOpen;
    uint32_t local = 0;
    uint32_t& count = transferred ? *transferred : local;
    // Cleared before anything can fail, so a caller never sees an old count after an error, a
    // time-out or a pending start.
    count = 0;
    const OsHandle own = op == Op::Read ? readEvent : writeEvent;
    // Without events, only a call with no overlapped structure and an infinite wait gets through.
    if (own == kNullHandle && (overlapped || timeoutMs != kInfiniteWait)) return lastError = kSerialInvalidFunction;

    SerialOverlapped internal;
    SerialOverlapped* io = overlapped;
    // A caller's structure takes precedence; otherwise the port's own event is put in a local
    // structure that lives as long as this call.
    if (!io && own != kNullHandle) {
        internal.event = own;
        io = &internal;
    }
    Platform& os = CurrentPlatform();
    const IoOutcome started = op == Op::Read    ? os.StartSerialRead(port, in, length, io)
                              : op == Op::Write ? os.StartSerialWrite(port, out, length, io)
                                                : os.StartSerialWait(port, &eventResult, io);
    switch (started.state) {
        case IoState::Done:
            // Signals the event even though the operation finished at once, so a caller who goes
            // on to wait on its own structure is released.
            if (io && io->event != kNullHandle) os.RaiseSignal(io->event);
            count = started.transferred;
            return 0;
        case IoState::Pending: {
            // The count stays 0 here and timeoutMs is not applied.
            if (io == overlapped) return 0;  // the caller completes its own operation
            if (!os.WaitSignal(io->event, timeoutMs)) {
                // The pending operation refers to the local structure and the caller's buffer, so
                // it is cancelled before the call gives up on them.
                os.CancelSerialIo(port, io);
                return lastError = kSerialTimedOut;
            }
            // An event wait has no byte count to collect; its result is in eventResult, whose
            // address was handed over at the start.
            if (op == Op::Wait) return 0;
            const IoOutcome finished = os.FinishSerialIo(port, *io);
            if (finished.state != IoState::Done) return lastError = static_cast<int32_t>(finished.error);
            count = finished.transferred;
            return 0;
        }
        case IoState::Failed: break;
    }
    return lastError = static_cast<int32_t>(started.error);
}

}  // namespace quorvane
