// Any bytes as a feature record or template: the decoder and the quality
// export answer without reading outside the buffer.
#include <cstdint>
#include <cstring>

#include "minutiae/record.h"
#include "quorvane/quorvane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t record[512] = {};
    std::memcpy(record, data, size < sizeof record ? size : sizeof record);
    quorvane::MinutiaList list;
    uint8_t qualities[60];
    if (quorvane::DecodeRecord(record, list, qualities) == 0) {
        uint8_t again[quorvane::kRecordSize];
        if (quorvane::EncodeRecord(list, qualities, again) != 0) __builtin_trap();
    }
    const int32_t q = Quorvane_GetQuality(size >= 4 ? data : record);
    if (q < 0 || q > 100) __builtin_trap();
    return 0;
}
