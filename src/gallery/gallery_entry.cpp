// SPDX-License-Identifier: Apache-2.0
#include "gallery/gallery_entry.h"

#include <array>

#include "core/template_header.h"
#include "core/byte_order.h"
#include "core/feature_record.h"
#include "template/format/template_format.h"

namespace quorvane {

namespace {

// Well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF)
// without C0 control characters or DEL.
bool CleanUtf8(const std::string& s, std::string& message, const char* what) {
    // Read as unsigned, so that bytes from 0x80 up are not negative and do not fall under the
    // control character test.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        const unsigned c = p[i];
        if (c < 0x20 || c == 0x7F) {
            message = std::string(what) + " holds a control character";
            return false;
        }
        // The lead byte's top bits give the length: 110 for 2, 1110 for 3, 11110 for 4. A stray
        // continuation byte or 0xF8 and above gives 0. The test after it refuses a sequence cut
        // off by the end of the string before its bytes are read.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > n) {
            message = std::string(what) + " is not valid UTF-8";
            return false;
        }
        uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                message = std::string(what) + " is not valid UTF-8";
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then
            // 0x20AC.
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        // C0 80 would decode to 0 in two bytes; refusing such forms keeps control characters from
        // passing in a longer spelling.
        const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            message = std::string(what) + " is not valid UTF-8";
            return false;
        }
        i += len;
    }
    return true;
}

constexpr std::array<uint32_t, 256> kCrcTable = [] {
    // Entry i is the effect of eight single-bit steps on the byte i, with the reflected CRC-32
    // polynomial, so GalleryCrc32 can take a whole byte at a time.
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}();

}  // namespace

bool GalleryIdAccepted(const std::string& id, std::string& message) {
    if (id.empty()) {
        message = "the id is empty";
        return false;
    }
    // The limit counts bytes, not characters: an id of two-byte letters holds at most 127 of them.
    if (id.size() > kMaxGalleryIdBytes) {
        message = "the id is " + std::to_string(id.size()) + " bytes long (at most 255)";
        return false;
    }
    return CleanUtf8(id, message, "the id");
}

bool GalleryLabelAccepted(const std::string& label, std::string& message) {
    if (label.size() > kMaxGalleryLabelBytes) {
        message = "the finger label is " + std::to_string(label.size()) + " bytes long (at most 255)";
        return false;
    }
    // An empty label passes, as there is no byte to object to.
    return CleanUtf8(label, message, "the finger label");
}

std::string RecordProblem(const uint8_t* record) {
    const int count = record[3];
    // Must precede the loop: at most 60 minutiae of 6 bytes from offset 4 keep the last read at
    // bytes 358 to 360 of the 370.
    if (count < kMinRecordMinutiae || count > kMaxMinutiae)
        return "minutia count " + std::to_string(count) + " is outside 6..60";
    for (int i = 0; i < count; ++i) {
        // The type is bits 20 and 21 of the little-endian 24-bit value, which are bits 4 and 5 of
        // its third byte: 0x10 there gives type 1.
        const uint32_t type = (ReadLe24(record + 4 + 6 * i) >> 20) & 3;
        if (type != kRidgeEnding && type != kBifurcation)
            return "minutia " + std::to_string(i) + " has type " + std::to_string(type) + " (1 or 2 expected)";
    }
    return {};
}

bool GalleryTemplateOf(WorkArea& area, const uint8_t* bytes, size_t size, GalleryTemplate& out, std::string& message) {
    // The size is settled first because the header and record checks read at fixed offsets without
    // knowing it.
    if (size != kGalleryTemplateSize && size != kRecordSize) {
        message = "not a template or record (" + std::to_string(size) + " bytes; a template has 512, a record 370)";
        return false;
    }
    if (!bytes || !HeaderAccepted(bytes)) {
        message = "not a template or record (its first bytes are not \"30\" and \"0\" or \"1\")";
        return false;
    }
    // Serves both sizes, since a template begins with the same layout as a record.
    const std::string problem = RecordProblem(bytes);
    if (!problem.empty()) {
        message = "the record part does not decode: " + problem;
        return false;
    }
    if (size == kGalleryTemplateSize) {
        const uint16_t sum = TemplateChecksum(bytes);
        // The checksum sits low byte first in the last two bytes: 0x34, 0x12 reads as 0x1234.
        const uint16_t stored = static_cast<uint16_t>(bytes[510] | bytes[511] << 8);
        if (sum != stored) {
            message = "the template checksum does not hold (the template is damaged)";
            return false;
        }
        std::copy(bytes, bytes + kGalleryTemplateSize, out.begin());
        return true;
    }
    // Only a record needs area; a complete template is checked and copied without it.
    if (!Succeeded(AssembleTemplate(TemplateEncoderWorkOf(area), bytes, out.data()))) {
        message = "the record cannot be completed into a template";
        return false;
    }
    return true;
}

// Byte 3 is the minutia count, the only thing the figure depends on.
int32_t GalleryQualityOf(const GalleryTemplate& t) { return QualityOfCount(t[3]); }

uint32_t GalleryCrc32(const void* bytes, size_t size, uint32_t crc) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    // Undoes the final complement of an earlier call, so the result for one piece can be passed in
    // with the next and gives the CRC of both joined. A start of 0 becomes all ones.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

}  // namespace quorvane
