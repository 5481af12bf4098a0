// SPDX-License-Identifier: Apache-2.0
// The image upload: the size from the reply to command 34, then the pixels as
// a train of data packets (serial) or as two raw halves (USB).
#include <cstring>

#include "core/byte_order.h"
#include "link/communication.h"
#include "link/notify.h"
#include "link/packet.h"
#include "link/usb_link.h"
#include "module/module.h"

namespace quorvane {

namespace {

// Receives one serial image packet and copies count image bytes from it.
ModuleResult ReceiveChunk(uint8_t* destination, int32_t count) {
    if (!ReceiveData(CMD_UPLOAD_IMAGE)) return ModuleResult::LinkFailure();
    const uint8_t* packet = SharedPacketBuffer().bytes;
    if (const uint16_t status = PacketStatus(packet)) return ModuleResult::FromStatus(status);
    // A packet that carries fewer image bytes than the chunk would leave
    // stale buffer bytes in the image.
    const uint32_t length = ReadLe16(packet + kPacketLength);
    if (length < kImageChunkOffset - kPacketData + static_cast<uint32_t>(count)) return ModuleResult::LinkFailure();
    std::memcpy(destination, packet + kImageChunkOffset, static_cast<size_t>(count));
    return ModuleResult::Done();
}

void ReportProgress(int64_t done, int64_t total) {
    const OsHandle window = Link().progressWindow;
    if (window == kNullHandle || total <= 0) return;
    CurrentPlatform().SendNotification(window, kNotifyProgress, static_cast<uintptr_t>(done * 100 / total), 1);
}

}  // namespace

ModuleResult UploadImage(uint8_t* destination, int32_t capacity, int32_t& width, int32_t& height) {
    const uint8_t data[1] = {0};
    if (const ModuleResult result = CommandResult(CMD_UPLOAD_IMAGE, data, sizeof data); !result.Ok()) return result;
    const uint8_t* reply = SharedPacketBuffer().bytes;
    const uint32_t w = ReadLe16(reply + kPacketResult);
    const uint32_t h = ReadLe16(reply + kPacketResult + 2);
    // The module's size is not trusted: the pixel count must be a signed 32-bit
    // value and fit the destination.
    const int64_t pixels = int64_t{w} * int64_t{h};
    if (pixels > INT32_MAX || pixels > int64_t{capacity}) return ModuleResult::LinkFailure();
    const int32_t n = static_cast<int32_t>(pixels);

    CCommunication& link = Link();
    if (link.transport == kTransportUsbStorage) {
        if (!ReadImageScsi(link.driveHandle, destination, static_cast<uint32_t>(n))) return ModuleResult::LinkFailure();
    } else {
        const int32_t chunks = n / kImageChunk;
        const int32_t rest = n % kImageChunk;
        for (int32_t i = 0; i < chunks; ++i) {
            if (const ModuleResult result = ReceiveChunk(destination + int64_t{kImageChunk} * i, kImageChunk); !result.Ok())
                return result;
            ReportProgress(int64_t{kImageChunk} * (i + 1), n);
        }
        if (rest > 0) {
            if (const ModuleResult result = ReceiveChunk(destination + int64_t{kImageChunk} * chunks, rest); !result.Ok())
                return result;
            ReportProgress(n, n);
        }
    }
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return ModuleResult::Done();
}

}  // namespace quorvane
