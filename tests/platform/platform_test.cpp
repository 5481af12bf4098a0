// SPDX-License-Identifier: Apache-2.0
// The OS seam's plain-data parts: the Windows pass-through request block, and
// on Linux the SG_IO header and the drive-letter scan of /sys/block.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix_parts.h"
#include "platform/request_block.h"

namespace quorvane {
namespace {

// Checks how a ScsiRequest is laid out for the operating system and how the outcome is read back,
// working on plain memory without opening a device. Each build test fills a request, calls the
// builder and compares the fields; each read test writes the status and length fields by hand and
// looks at what arrives in the request. The drive scan runs on a temporary folder tree shaped like
// /sys/block. The SG_IO and scan tests are compiled on Linux only.
TEST(RequestBlock, BuiltByteByByte) {
    struct Case {
        uint8_t cdb[6];
        DataDirection direction;
        uint32_t length, timeout;
    } cases[] = {
        {{0xEF, 0x11, 0, 0, 0x1A, 0}, DataDirection::ToDevice, 26, 5},
        {{0xEF, 0x14, 0, 0, 0, 0}, DataDirection::FromDevice, 8, 5000},
        {{0xEF, 0x17, 1, 0, 0, 0}, DataDirection::FromDevice, 15200, 5},
    };
    for (const Case& c : cases) {
        ScsiRequest request;
        std::memcpy(request.cdb, c.cdb, 6);
        request.direction = c.direction;
        request.length = c.length;
        request.timeoutSeconds = c.timeout;
        uint8_t block[kRequestBlockSize];
        // The filler makes a byte that the builder leaves unwritten differ from the expected
        // block, which is zero wherever no field is set.
        std::memset(block, 0xCC, sizeof block);
        BuildRequestBlock(block, request, 0x12345678);
        uint8_t want[80] = {44, 0, 0, 0, 1, 0, 6, 0, static_cast<uint8_t>(c.direction)};
        auto le32 = [&want](size_t at, uint32_t v) {
            // Lowest byte first, whatever the byte order of the host: 15200 is 0x3B60 and becomes
            // 60 3B 00 00.
            for (int i = 0; i < 4; ++i) want[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        };
        le32(12, c.length);
        le32(16, c.timeout);
        le32(20, 0x12345678);
        le32(24, 48);
        std::memcpy(want + 28, c.cdb, 6);
        EXPECT_EQ(std::memcmp(block, want, sizeof want), 0) << int{c.cdb[1]};
    }
    uint8_t block[kRequestBlockSize] = {};
    // Byte 2 carries the SCSI status. The length field at 12, which held the requested length on
    // the way in, now holds the number of bytes moved: 10 01 00 00 reads as 0x0110, or 272.
    block[2] = 2;
    block[12] = 0x10;
    block[13] = 0x01;
    ScsiRequest request;
    ReadRequestBlockResult(block, request);
    EXPECT_EQ(request.scsiStatus, 2);
    EXPECT_EQ(request.transferred, 0x0110u);
}

#if defined(__linux__)
TEST(SgHeader, RequestAndStatus) {
    // Left unset because only its address is compared; no transfer takes place.
    uint8_t data[26];
    ScsiRequest request;
    const uint8_t cdb[6] = {0xEF, 0x12, 0, 0, 0, 0};
    std::memcpy(request.cdb, cdb, 6);
    request.data = data;
    struct Case {
        DataDirection direction;
        uint32_t length;
        int sgDirection;
    } cases[] = {{DataDirection::ToDevice, 26, SG_DXFER_TO_DEV},
                 {DataDirection::FromDevice, 26, SG_DXFER_FROM_DEV},
                 {DataDirection::FromDevice, 0, SG_DXFER_NONE}};
    for (const Case& c : cases) {
        request.direction = c.direction;
        request.length = c.length;
        request.timeoutSeconds = 5000;
        sg_io_hdr_t header;
        unsigned char cdbCopy[6];
        unsigned char sense[kSgSenseLength];
        // sg_io_hdr_t holds only pointers to the command and the sense bytes, so the caller lends
        // the storage and must keep it alive as long as the header is in use.
        BuildSgHeader(header, request, cdbCopy, sense);
        EXPECT_EQ(header.interface_id, 'S');
        EXPECT_EQ(header.dxfer_direction, c.sgDirection);
        EXPECT_EQ(header.cmd_len, 6);
        EXPECT_EQ(std::memcmp(header.cmdp, cdb, 6), 0);
        EXPECT_EQ(header.dxfer_len, c.length);
        EXPECT_EQ(header.dxferp, data);
        EXPECT_EQ(header.mx_sb_len, kSgSenseLength);
        // The header counts in milliseconds: 5000 seconds become 5000000.
        EXPECT_EQ(header.timeout, 5000000u);
    }
    // Good only when the SCSI, host and driver statuses are all zero.
    struct Status {
        unsigned char scsi;
        unsigned short host, driver;
        bool good;
    } statuses[] = {{0, 0, 0, true}, {2, 0, 0, false}, {0, 7, 0, false}, {0, 0, 8, false}};
    for (const Status& s : statuses) {
        sg_io_hdr_t header{};
        header.status = s.scsi;
        header.host_status = s.host;
        header.driver_status = s.driver;
        header.dxfer_len = 26;
        header.resid = 6;
        ScsiRequest result;
        ReadSgResult(header, result);
        // A SCSI status of 2 is a failure of the command, the other two are failures on the way to
        // it, so a caller has to look at both results.
        EXPECT_EQ(SgTransportGood(header) && result.scsiStatus == 0, s.good);
        // The residue is what was not moved, 26 - 6 = 20, and it is taken off even when a status
        // is bad.
        EXPECT_EQ(result.transferred, 20u);
    }
}

class SysBlock : public ::testing::Test {
protected:
    std::filesystem::path root;
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("quorvane_sysblock_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left, since old device folders would change the
        // counts.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    void Device(const std::string& name, const char* removable, const char* type) {
        std::filesystem::create_directories(root / name / "device");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the scan reads it. A null argument leaves the file out.
        if (removable) std::ofstream(root / name / "removable") << removable << "\n";
        if (type) std::ofstream(root / name / "device" / "type") << type << "\n";
    }
};

// The devices are created out of order, sdc before sdb, so the expected order must come from the
// scan itself.
TEST_F(SysBlock, RemovableAndCdRomDrivesInNameOrder) {
    Device("sda", "0", "0");      // fixed disk
    Device("sr0", "1", "5");      // CD-ROM
    Device("sdc", "1", "0");      // flash drive
    Device("sdb", "1", "0");
    Device("loop0", "0", nullptr);
    Device("nvme0n1", "0", nullptr);
    BlockDrive drives[kMaxLetterDrives];
    ASSERT_EQ(ScanBlockDrives(root.c_str(), drives), 3);
    EXPECT_STREQ(drives[0].name, "sdb");   // C:
    EXPECT_STREQ(drives[1].name, "sdc");   // D:
    EXPECT_STREQ(drives[2].name, "sr0");   // E:
    EXPECT_EQ(drives[0].kind, DriveKind::Removable);
    EXPECT_EQ(drives[2].kind, DriveKind::CdRom);
}

TEST_F(SysBlock, AtMostTwentyFourLettersAndNoFolderNoDrives) {
    // Names run from sdaa to sdbd; the string of one character makes the additions join text. The
    // first 24 by name are kept, the last being sdax, since 23 is the letter x.
    for (int i = 0; i < 30; ++i) Device("sd" + std::string(1, static_cast<char>('a' + i / 26)) + static_cast<char>('a' + i % 26), "1", "0");
    BlockDrive drives[kMaxLetterDrives];
    EXPECT_EQ(ScanBlockDrives(root.c_str(), drives), kMaxLetterDrives);
    EXPECT_STREQ(drives[0].name, "sdaa");
    EXPECT_STREQ(drives[23].name, "sdax");
    // A missing folder counts as no drives, not as an error.
    EXPECT_EQ(ScanBlockDrives((root / "absent").c_str(), drives), 0);
}
#endif

}  // namespace
}  // namespace quorvane
