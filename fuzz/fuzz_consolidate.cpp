// libFuzzer target: the input is cut into three records of 370 bytes each
// (short inputs are padded with zeros) and consolidated into a template. The
// records must come back unchanged, the template buffer must be written only
// on success, and a template made must decode and carry its checksum.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/work_area.h"
#include "minutiae/bytes.h"
#include "minutiae/record.h"
#include "template/consolidation.h"
#include "template/template_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static quorvane::WorkArea area;
    constexpr size_t kRecord = quorvane::kRecordSize;
    uint8_t records[3][kRecord] = {};
    for (size_t i = 0; i < 3; ++i) {
        const size_t start = i * kRecord;
        if (start >= size) break;
        std::memcpy(records[i], data + start, size - start < kRecord ? size - start : kRecord);
    }
    uint8_t before[3][kRecord];
    std::memcpy(before, records, sizeof records);

    uint8_t out[quorvane::FingerTemplate::kSize];
    std::memset(out, 0xA5, sizeof out);
    const int result = quorvane::ConsolidateEnrollment(area, out, records[0], records[1], records[2]);
    if (result != 0 && result != 1) std::abort();
    if (std::memcmp(before, records, sizeof records) != 0) std::abort();
    if (result != 0) {
        for (const uint8_t byte : out)
            if (byte != 0xA5) std::abort();
        return 0;
    }
    quorvane::MinutiaList list;
    if (quorvane::DecodeRecord(out, list, nullptr) != 0) std::abort();
    if (quorvane::ReadLe16(out + quorvane::FingerTemplate::kChecksumOffset) != quorvane::TemplateChecksum(out))
        std::abort();
    return 0;
}
