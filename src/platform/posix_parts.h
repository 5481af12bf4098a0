// SPDX-License-Identifier: Apache-2.0
// The testable pieces of the posix platform: the drive-letter scan of
// /sys/block and the SG_IO request header. Linux only.
#pragma once

#include <cstdint>

#include "platform/platform.h"

#if defined(__linux__)
#include <scsi/sg.h>
#endif

namespace quorvane {

// Drive letters C..Z: at most 24 drives.
inline constexpr int kMaxLetterDrives = 24;

struct BlockDrive {
    char name[64] = {};           // block device name, e.g. "sdb"
    DriveKind kind = DriveKind::None;
};

// Finds the removable block devices and CD-ROMs under sysBlock (normally
// "/sys/block"), sorted by name, so drive letter C is out[0], D is out[1], ...
// A device is a CD-ROM when device/type holds 5, removable when removable
// holds 1. Returns the number found, at most kMaxLetterDrives.
int ScanBlockDrives(const char* sysBlock, BlockDrive (&out)[kMaxLetterDrives]);

#if defined(__linux__)
// Sense bytes asked for with each SG_IO request.
inline constexpr unsigned char kSgSenseLength = 32;

// Fills an SG_IO header for the request. cdb and sense must outlive the call.
void BuildSgHeader(sg_io_hdr_t& header, ScsiRequest& request, unsigned char (&cdb)[6],
                   unsigned char (&sense)[kSgSenseLength]);

// The request reached the device and came back without a transport error.
// SCSI status, host status and driver status are all zero only for a good one;
// the SCSI status itself is handed back in the request for the link to judge.
bool SgTransportGood(const sg_io_hdr_t& header);

// Copies the SCSI status and the bytes transferred into the request.
void ReadSgResult(const sg_io_hdr_t& header, ScsiRequest& request);
#endif

}  // namespace quorvane
