// SPDX-License-Identifier: Apache-2.0
// The matcher on two arbitrary inputs: one input of 1024 bytes or more is two
// 512-byte templates, a shorter one two 370-byte records (zero beyond the
// input's end), each in a heap block of its exact size. MatchRecords scores
// the pair, then the probe again against the prepared reference;
// Quorvane_MatchTemplate at the level the input's size chooses (-1..7, so
// levels outside 1..5 too) must agree with the score and the headers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/template_header.h"
#include "core/work_area.h"
#include "match/matcher.h"
#include "quorvane/quorvane.h"

using namespace quorvane;

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static WorkArea* const area = new WorkArea;
    const size_t each = size >= 1024 ? 512 : kRecordSize;
    std::unique_ptr<uint8_t[]> inputs[2];
    for (size_t i = 0; i < 2; ++i) {
        inputs[i].reset(new uint8_t[each]());
        const size_t from = i * each;
        if (from < size) std::memcpy(inputs[i].get(), data + from, size - from < each ? size - from : each);
    }
    const uint8_t* reference = inputs[0].get();
    const uint8_t* probe = inputs[1].get();

    int32_t score = -1, again = -1;
    MatchRecords(*area, reference, probe, &score);
    MatchRecords(*area, nullptr, probe, &again);
    Check(score >= 0 && score <= 2047 && again == score);

    const int32_t level = static_cast<int32_t>(size % 9) - 1;
    const int32_t status = Quorvane_MatchTemplate(reference, probe, level);
    if (level < kMinLevel || level > kMaxLevel || !HeaderAccepted(reference) || !HeaderAccepted(probe))
        Check(status == STATUS_INVALID_PARAM);
    else
        Check(status == (score >= kLevelThreshold[level] ? STATUS_OK : STATUS_NOT_MATCHED));
    return 0;
}
