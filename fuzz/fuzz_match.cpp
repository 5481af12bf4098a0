// libFuzzer target: the input is cut into a reference and a probe record of
// 370 bytes each (short inputs are padded with zeros), scored with a reference,
// then the probe again against the prepared reference.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/work_area.h"
#include "match/matcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static quorvane::WorkArea area;
    uint8_t records[2][quorvane::kRecordSize] = {};
    const size_t first = size < quorvane::kRecordSize ? size : quorvane::kRecordSize;
    std::memcpy(records[0], data, first);
    const size_t rest = size - first < quorvane::kRecordSize ? size - first : quorvane::kRecordSize;
    std::memcpy(records[1], data + first, rest);

    int32_t score = -1, again = -1;
    quorvane::MatchRecords(area, records[0], records[1], &score);
    quorvane::MatchRecords(area, nullptr, records[1], &again);
    if (score < 0 || score > 2047 || again != score) std::abort();
    return 0;
}
