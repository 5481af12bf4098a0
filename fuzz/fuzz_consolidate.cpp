// SPDX-License-Identifier: Apache-2.0
// Consolidation of three arbitrary records: the input is cut into three
// 370-byte impressions (zero beyond the input's end), each in a heap block of
// its exact size, as is the 512-byte template. The impressions are never
// written; the template is written only on success, and then it is whole:
// its record decodes, its checksum holds, and its header is accepted when the
// impressions' headers are.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/template_header.h"
#include "core/byte_order.h"
#include "core/feature_record.h"
#include "core/work_area.h"
#include "template/consolidation.h"
#include "template/format/template_format.h"

using namespace quorvane;

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr uint8_t kUntouched = 0x5C;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static WorkArea* const area = new WorkArea;
    std::unique_ptr<uint8_t[]> records[3];
    uint8_t copies[3][kRecordSize] = {};
    for (size_t i = 0; i < 3; ++i) {
        records[i].reset(new uint8_t[kRecordSize]());
        const size_t from = i * kRecordSize;
        if (from < size)
            std::memcpy(records[i].get(), data + from, size - from < kRecordSize ? size - from : kRecordSize);
        std::memcpy(copies[i], records[i].get(), kRecordSize);
    }
    std::unique_ptr<uint8_t[]> out(new uint8_t[FingerTemplate::kSize]);
    std::memset(out.get(), kUntouched, FingerTemplate::kSize);

    const FeatureResult result =
        ConsolidateEnrollment(*area, out.get(), records[0].get(), records[1].get(), records[2].get());
    for (size_t i = 0; i < 3; ++i) Check(std::memcmp(copies[i], records[i].get(), kRecordSize) == 0);
    if (Succeeded(result)) {
        // The record part is one the consolidation built, or one of the three
        // as it came: its header is sound when theirs are (as those that
        // enrollment extracts always are).
        MinutiaList list;
        if (HeaderAccepted(copies[0]) && HeaderAccepted(copies[1]) && HeaderAccepted(copies[2]))
            Check(HeaderAccepted(out.get()));
        Check(Succeeded(DecodeRecord(out.get(), list, nullptr)));
        Check(ReadLe16(out.get() + FingerTemplate::kChecksumOffset) == TemplateChecksum(out.get()));
    } else {
        for (size_t i = 0; i < FingerTemplate::kSize; ++i) Check(out[i] == kUntouched);
    }
    return 0;
}
