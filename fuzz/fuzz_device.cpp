// SPDX-License-Identifier: Apache-2.0
// The device exports and enrollment against a module that answers with
// fuzzer-chosen bytes (replies, data heads, data trains, information blocks,
// image sizes, images), over USB or serial, on the virtual clock. Every export must end in one of its
// documented statuses in bounded virtual time, write nothing past the
// caller's buffers (each output is a heap block of its exact size, so the
// sanitizer sees any byte beyond it) and leave its outputs untouched on
// failure.
#include <cstdint>

#include "api/library_state.h"
#include "device/session.h"
#include "link/communication.h"
#include "link/serial/serial_port.h"
#include "platform/platform.h"
#include "quorvane/quorvane.h"

namespace quorvane::fuzzing {

void Session::Run() {
    ResetLibraryState();
    SetPlatform(&machine_);
    module_.impressions = Impressions();
    module_.clock = &machine_.now;
    Check(Quorvane_SetTimeout(5) == STATUS_OK);
    const uint8_t setup = s_.Byte();
    if (setup & 1) {
        machine_.AddSerialPort(L"COM1", module_);
        Check(Serial().OpenPort(L"COM1", 0, 0, true) == 0);
        Link().transport = kTransportSerial;
    } else {
        const char letter = static_cast<char>('C' + (setup >> 1) % 24);
        if (setup & 0x80 && letter > 'C') machine_.AddFlashDrive(static_cast<char>(letter - 1));
        machine_.SetDrive(letter, (setup & 0x40) ? DriveKind::CdRom : DriveKind::Removable, &module_);
        Timed([] { Check(IsOneOf(Quorvane_OpenDevice(), {STATUS_OK, STATUS_DEVICE_ERROR})); });
    }
    for (int op = 0; op < 12 && !s_.Empty(); ++op) Step(s_.Byte() % 8);
    Check(Quorvane_CloseDevice() == STATUS_OK);
    Serial().ClosePort();
    Check(machine_.OpenDrives() == 0 && machine_.badCloses == 0);
    ResetLibraryState();
}

void Session::Step(int op) {
    module_.viewKnown = true;  // every export starts its exchange on a purged line
    switch (op) {
        case 0: Timed([this] { Detect(); }); break;
        case 1: Timed([this] { CapturePlain(); }); break;
        case 2: Timed([this] { CaptureEx(Capacity(s_)); }); break;
        case 3: Timed([this] { InfoPlain(); }); break;
        case 4: Timed([this] { InfoEx(Capacity(s_)); }); break;
        case 5: NullArguments(); break;
        case 6: Enroll(); break;
        default:
            if (Link().transport == kTransportUsbStorage) {
                Check(Quorvane_CloseDevice() == STATUS_OK);
                Timed([] { Check(IsOneOf(Quorvane_OpenDevice(), {STATUS_OK, STATUS_DEVICE_ERROR})); });
            }
            break;
    }
}

}  // namespace quorvane::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvane::fuzzing::ByteStream stream(data, size);
    quorvane::fuzzing::Session(stream).Run();
    return 0;
}
