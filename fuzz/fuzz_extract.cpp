// SPDX-License-Identifier: Apache-2.0
// Extraction on an arbitrary image. The first five bytes choose the size:
// bytes 0-1 and 2-3 the width and height, byte 4 how to read them (sizes
// just inside and outside the accepted range, long thin strips, the sensor
// size); the rest are the pixels, repeated to fill the image. The image path
// (PrepareAndExtract) runs on a caller's buffer of exactly width x height
// bytes, ExtractFeatures on the same pixels put straight into the work area.
// The record is written only on success and then decodes.
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/feature_record.h"
#include "core/work_area.h"
#include "extraction/extract_features.h"
#include "extraction/image_path.h"

using namespace quorvane;

namespace {

[[noreturn]] void Fail() { __builtin_trap(); }
void Check(bool condition) {
    if (!condition) Fail();
}

constexpr uint8_t kUntouched = 0xA5;

struct Size {
    int32_t w, h;
};

Size ChooseSize(const uint8_t* d) {
    const int32_t a = d[0] | d[1] << 8;
    const int32_t b = d[2] | d[3] << 8;
    switch (d[4] % 4) {
        case 0: return {152, 200};                       // the sensor size, resampled
        case 1: return {a % 432 - 6, b % 432 - 6};       // around the accepted range
        case 2: return {a % 4400 + 1, b % 12 - 2};       // long strips, both ways round
        default: return {b % 12 - 2, a % 4400 + 1};
    }
}

struct Record {
    Record() : bytes(new uint8_t[kRecordSize]) { std::memset(bytes.get(), kUntouched, kRecordSize); }
    bool Untouched() const {
        for (size_t i = 0; i < kRecordSize; ++i)
            if (bytes[i] != kUntouched) return false;
        return true;
    }
    std::unique_ptr<uint8_t[]> bytes;
};

void CheckOutcome(FeatureResult result, const Record& record) {
    if (!Succeeded(result)) {
        Check(record.Untouched());
        return;
    }
    MinutiaList list;
    Check(Succeeded(DecodeRecord(record.bytes.get(), list, nullptr)));
    Check(list.count >= kMinRecordMinutiae && list.count <= kMaxMinutiae);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static WorkArea* const work = new WorkArea;  // on the heap: a step that ran past it would be seen
    if (size < 5) return 0;
    const Size s = ChooseSize(data);
    const uint8_t* pixels = data + 5;
    const size_t given = size - 5;
    const size_t count = s.w > 0 && s.h > 0 ? static_cast<size_t>(s.w) * static_cast<size_t>(s.h) : 0;
    std::unique_ptr<uint8_t[]> image(new uint8_t[count ? count : 1]);
    for (size_t i = 0; i < count; ++i) image[i] = given ? pixels[i % given] : 0;

    {
        Record record;
        const FeatureResult result = PrepareAndExtract(*work, image.get(), s.w, s.h, record.bytes.get());
        if (!ImagePathAcceptsSize(s.w, s.h)) Check(result == FeatureResult::kSizeNotAccepted);
        CheckOutcome(result, record);
    }
    if (count <= kWorkAreaSize) {
        Record record;
        std::memcpy(work->bytes, image.get(), count);
        const FeatureResult result = ExtractFeatures(*work, s.w, s.h, record.bytes.get());
        if (!ExtractionAcceptsSize(s.w, s.h)) Check(result == FeatureResult::kSizeNotAccepted);
        CheckOutcome(result, record);
    }
    return 0;
}
