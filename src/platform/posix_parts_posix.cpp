// SPDX-License-Identifier: Apache-2.0
#include "platform/posix_parts.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>

namespace quorvane {

namespace {

// Reads the first character of a small sysfs attribute file; 0 when absent.
char FirstCharOf(const char* sysBlock, const char* device, const char* attribute) {
    char path[512];
    // snprintf returns the length it needed, so 512 or more means the path was cut; it then counts
    // as an absent attribute.
    if (std::snprintf(path, sizeof path, "%s/%s/%s", sysBlock, device, attribute) >= static_cast<int>(sizeof path))
        return 0;
    std::FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    const int c = std::fgetc(f);
    std::fclose(f);
    // An empty file gives EOF, which becomes 0 and so matches neither '5' nor '1' in the scan.
    return c == EOF ? '\0' : static_cast<char>(c);
}

}  // namespace

int ScanBlockDrives(const char* sysBlock, BlockDrive (&out)[kMaxLetterDrives]) {
    // Collect more candidates than letters, then keep the first 24 by name.
    constexpr int kCandidates = 128;
    BlockDrive found[kCandidates];
    int count = 0;
    DIR* dir = opendir(sysBlock);
    if (!dir) return 0;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        // Besides "." and "..", this skips names longer than 63 characters, which keeps the strcpy
        // below within name and its terminator.
        if (name[0] == '.' || std::strlen(name) >= sizeof found[0].name) continue;
        DriveKind kind = DriveKind::None;
        // The type is tested first because a CD-ROM drive normally reports itself as removable too
        // and would otherwise be listed as Removable.
        if (FirstCharOf(sysBlock, name, "device/type") == '5')
            kind = DriveKind::CdRom;
        else if (FirstCharOf(sysBlock, name, "removable") == '1')
            kind = DriveKind::Removable;
        if (kind == DriveKind::None || count == kCandidates) continue;
        std::strcpy(found[count].name, name);
        found[count].kind = kind;
        ++count;
    }
    closedir(dir);
    // Insertion sort by name: a handful of entries.
    for (int i = 1; i < count; ++i) {
        const BlockDrive item = found[i];
        int j = i;
        // Larger names move up one place until item fits. Found in the order sr0, sdb, the second
        // pass moves sr0 to index 1 and puts sdb at 0, so sdb becomes C and sr0 D. The order is
        // bytewise: sdaa comes before sdb.
        for (; j > 0 && std::strcmp(found[j - 1].name, item.name) > 0; --j) found[j] = found[j - 1];
        found[j] = item;
    }
    const int kept = count < kMaxLetterDrives ? count : kMaxLetterDrives;
    for (int i = 0; i < kept; ++i) out[i] = found[i];
    return kept;
}

#if defined(__linux__)

void BuildSgHeader(sg_io_hdr_t& header, ScsiRequest& request, unsigned char (&cdb)[6],
                   unsigned char (&sense)[kSgSenseLength]) {
    std::memset(&header, 0, sizeof header);
    // cdb is a reference to an array, so sizeof gives its 6 bytes and not the size of a pointer.
    std::memcpy(cdb, request.cdb, sizeof cdb);
    std::memset(sense, 0, sizeof sense);
    header.interface_id = 'S';
    // A request without data goes out as no transfer, whatever direction it names.
    if (request.length == 0)
        header.dxfer_direction = SG_DXFER_NONE;
    else
        header.dxfer_direction = request.direction == DataDirection::ToDevice ? SG_DXFER_TO_DEV : SG_DXFER_FROM_DEV;
    header.cmd_len = sizeof cdb;
    header.mx_sb_len = kSgSenseLength;
    header.dxfer_len = request.length;
    header.dxferp = request.data;
    header.cmdp = cdb;
    header.sbp = sense;
    // Seconds to milliseconds; the largest time-out the link uses is 5000 s.
    const uint64_t ms = uint64_t{request.timeoutSeconds} * 1000u;
    // The product is formed in 64 bits and held at the 32-bit maximum: 5000 s gives 5000000 ms,
    // while 4294968 s would no longer fit.
    header.timeout = ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned int>(ms);
}

bool SgTransportGood(const sg_io_hdr_t& header) { return header.host_status == 0 && header.driver_status == 0; }

void ReadSgResult(const sg_io_hdr_t& header, ScsiRequest& request) {
    request.scsiStatus = header.status;
    // resid is the part of the buffer that was not transferred. With 512 bytes asked for, a resid
    // of 112 gives 400 transferred; a negative one counts as 0, and one of 512 or more gives 0
    // instead of wrapping round.
    const int resid = header.resid < 0 ? 0 : header.resid;
    const unsigned int missing = static_cast<unsigned int>(resid);
    request.transferred = missing >= header.dxfer_len ? 0u : header.dxfer_len - missing;
}

#endif

}  // namespace quorvane
