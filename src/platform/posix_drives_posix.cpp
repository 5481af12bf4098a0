// SPDX-License-Identifier: Apache-2.0
// The posix platform's drives: the letters of the removable block devices
// and CD-ROMs, raw opens and SG_IO pass-through requests.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/posix_parts.h"
#include "platform/posix_platform.h"

namespace quorvane::posix {

// Resolves drive letters to block devices and carries SCSI requests to them. Each lookup scans
// /sys/block afresh and indexes the name-sorted result by letter - 'C', so 'E' is entry 2, and a
// letter can change its device when drives come or go between calls. An opened drive is known only
// by its handle, which CloseDrive and PassThrough turn back into a descriptor.
DriveKind PosixPlatform::GetDriveKind(char letter) {
    BlockDrive drives[kMaxLetterDrives];
    const int n = ScanBlockDrives(kSysBlock, drives);
    const int i = letter - 'C';
    return i >= 0 && i < n ? drives[i].kind : DriveKind::None;
}

OsHandle PosixPlatform::OpenRawDrive(char letter) {
    BlockDrive drives[kMaxLetterDrives];
    const int n = ScanBlockDrives(kSysBlock, drives);
    const int i = letter - 'C';
    if (i < 0 || i >= n) return kInvalidHandle;
    char path[96];
    std::snprintf(path, sizeof path, "/dev/%s", drives[i].name);
    // O_NONBLOCK lets a CD-ROM drive be opened with no disc in it.
    const int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return fd < 0 ? kInvalidHandle : HandleOfFd(fd);
}

void PosixPlatform::CloseDrive(OsHandle drive) { close(FdOf(drive)); }

bool PosixPlatform::PassThrough(OsHandle drive, ScsiRequest& request) {
#if defined(__linux__)
    sg_io_hdr_t header;
    unsigned char cdb[6];
    unsigned char sense[kSgSenseLength];
    BuildSgHeader(header, request, cdb, sense);
    if (ioctl(FdOf(drive), SG_IO, &header) != 0) return false;
    // Copied before the transport is judged, so the request carries its status and count even when
    // the result is false.
    ReadSgResult(header, request);
    return SgTransportGood(header);
#else
    (void)drive;
    (void)request;
    return false;
#endif
}

}  // namespace quorvane::posix
