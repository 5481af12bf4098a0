// SPDX-License-Identifier: Apache-2.0
#include "link/commands.h"
#include "link/communication.h"
#include "link/packet.h"
#include "link/usb_link.h"

namespace quorvane {

// Probes the removable and CD-ROM drives in letter order and stops at the first whose reply has
// status 0. That drive's handle stays open in the link state, while a drive that fails the probe
// is closed before the next letter.
bool FindUsbModule(uint8_t moduleAddress) {
    Platform& os = CurrentPlatform();
    PacketBuffer& buffer = SharedPacketBuffer();
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        const DriveKind kind = os.GetDriveKind(letter);
        if (kind != DriveKind::Removable && kind != DriveKind::CdRom) continue;
        const OsHandle drive = os.OpenRawDrive(letter);
        if (drive == kInvalidHandle) continue;
        // Rebuilt for each drive because the reply arrives in this same buffer.
        BuildCommand(buffer, CMD_PROBE, 0, moduleAddress, nullptr, 0);
        if (SendCommandScsi(drive) && PollResponseScsi(drive, CMD_PROBE) && PacketStatus(buffer.bytes) == 0) {
            Link().driveHandle = drive;
            return true;
        }
        os.CloseDrive(drive);
    }
    return false;
}

}  // namespace quorvane
