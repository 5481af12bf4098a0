// SPDX-License-Identifier: Apache-2.0
// Any bytes as a feature record or template. The decoder, the record encoder,
// the template encoder and assembler and the quality export answer without
// reading or writing outside their buffers (each is a heap block of its exact
// size), agree on which records decode, and leave their outputs untouched on
// failure.
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/template_header.h"
#include "core/byte_order.h"
#include "core/feature_record.h"
#include "quorvane/quorvane.h"
#include "template/format/template_format.h"

using namespace quorvane;

namespace {

[[noreturn]] void Fail() { __builtin_trap(); }
void Check(bool condition) {
    if (!condition) Fail();
}

constexpr uint8_t kUntouched = 0xC3;

std::unique_ptr<uint8_t[]> Block(size_t n, uint8_t fill) {
    std::unique_ptr<uint8_t[]> p(new uint8_t[n]);
    std::memset(p.get(), fill, n);
    return p;
}

bool Untouched(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != kUntouched) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static WorkArea* const work = new WorkArea;
    // The record: the input's first 370 bytes, zero beyond its end.
    auto record = Block(kRecordSize, 0);
    std::memcpy(record.get(), data, size < kRecordSize ? size : kRecordSize);

    MinutiaList list;
    uint8_t qualities[kMaxMinutiae];
    const bool decodes = Succeeded(DecodeRecord(record.get(), list, qualities));
    if (decodes) {
        Check(list.count >= kMinRecordMinutiae && list.count <= kMaxMinutiae);
        // Encoding the decoded list gives the same minutia slots back (the two
        // unused bits above the type read as zero).
        auto again = Block(kRecordSize, 0);
        Check(Succeeded(EncodeRecord(list, qualities, again.get())));
        for (int32_t i = 0; i < list.count; ++i) {
            const uint8_t* a = record.get() + 4 + 6 * i;
            const uint8_t* b = again.get() + 4 + 6 * i;
            Check((ReadLe24(a) & 0x3FFFFF) == ReadLe24(b) && std::memcmp(a + 3, b + 3, 3) == 0);
        }
    }

    // The local-structure block, and the whole template.
    auto block = Block(FingerTemplate::kBlockSize, kUntouched);
    const FeatureResult encoded = EncodeTemplate(TemplateEncoderWorkOf(*work), record.get(), block.get());
    Check(Succeeded(encoded) == decodes);
    if (Succeeded(encoded)) {
        Check(block[0] <= kMaxLocalStructures && block[1] == 0);
        for (size_t i = 2 + kPackedStructureSize * block[0]; i < FingerTemplate::kBlockSize; ++i) Check(block[i] == 0);
    } else {
        Check(Untouched(block.get(), FingerTemplate::kBlockSize));
    }
    auto templ = Block(FingerTemplate::kSize, kUntouched);
    const FeatureResult assembled = AssembleTemplate(TemplateEncoderWorkOf(*work), record.get(), templ.get());
    Check(assembled == encoded);
    if (Succeeded(assembled)) {
        Check(std::memcmp(templ.get(), record.get(), kRecordSize) == 0);
        Check(std::memcmp(templ.get() + FingerTemplate::kBlockOffset, block.get(), FingerTemplate::kBlockSize) == 0);
        Check(ReadLe16(templ.get() + FingerTemplate::kChecksumOffset) == TemplateChecksum(templ.get()));
    } else {
        Check(Untouched(templ.get(), FingerTemplate::kSize));
    }

    // Quality reads four bytes only.
    auto header = Block(4, 0);
    std::memcpy(header.get(), record.get(), 4);
    const int32_t q = Quorvane_GetQuality(header.get());
    Check(q >= 0 && q <= 100);
    if (!HeaderAccepted(header.get()) || header[3] > 60) Check(q == 0);
    Check(Quorvane_GetQuality(nullptr) == 0);
    return 0;
}
