// SPDX-License-Identifier: Apache-2.0
// Builders of the tests of quorvane_ext.h: sensor impressions of synthetic
// fingers, their records and templates, the internal score, and heap blocks
// of exact sizes that show whether a call wrote to them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "extraction/image_path.h"
#include "match/matcher.h"
#include "sim/synth/synthetic_finger.h"
#include "template/format/template_format.h"

namespace quorvane::ext_test {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kUntouched = 0xA5;

// Sensor impressions of a few synthetic fingers, grown once.
inline const Bytes& Impression(uint64_t finger, uint64_t impression) {
    struct Key {
        uint64_t finger, impression;
        Bytes image;
    };
    static std::vector<std::unique_ptr<synth::SyntheticFinger>> fingers;
    static std::deque<Key> images;  // references stay valid as it grows
    for (const Key& k : images)
        if (k.finger == finger && k.impression == impression) return k.image;
    const uint64_t seed = synth::FingerSeed(7, finger);
    synth::SyntheticFinger* grown = nullptr;
    for (auto& f : fingers)
        if (f->seed == seed) grown = f.get();
    if (!grown) {
        fingers.push_back(std::make_unique<synth::SyntheticFinger>(seed));
        grown = fingers.back().get();
    }
    images.push_back({finger, impression, synth::RenderSensorImpression(*grown, synth::ImpressionSeed(seed, impression))});
    return images.back().image;
}

inline Bytes RecordOf(const Bytes& image) {
    auto work = std::make_unique<WorkArea>();
    Bytes record(kRecordSize);
    EXPECT_EQ(PrepareAndExtract(*work, image.data(), synth::kSensorWidth, synth::kSensorHeight, record.data()), FeatureResult::kOk);
    return record;
}

inline Bytes TemplateOf(const Bytes& record) {
    auto work = std::make_unique<WorkArea>();
    Bytes t(FingerTemplate::kSize);
    EXPECT_EQ(AssembleTemplate(TemplateEncoderWorkOf(*work), record.data(), t.data()), FeatureResult::kOk);
    return t;
}

inline int32_t InternalScore(const uint8_t* reference, const uint8_t* probe) {
    auto work = std::make_unique<WorkArea>();
    int32_t score = -1;
    MatchRecords(*work, reference, probe, &score);
    return score;
}

// A heap block of exactly n bytes, filled with kUntouched (n may be 0).
struct Block {
    explicit Block(size_t n) : size(n), bytes(new uint8_t[n ? n : 1]) { std::memset(bytes.get(), kUntouched, n ? n : 1); }
    bool Untouched() const {
        for (size_t i = 0; i < size; ++i)
            if (bytes[i] != kUntouched) return false;
        return true;
    }
    uint8_t* data() { return bytes.get(); }
    size_t size;
    std::unique_ptr<uint8_t[]> bytes;
};

inline Block Holding(const Bytes& b) {
    Block block(b.size());
    std::memcpy(block.data(), b.data(), b.size());
    return block;
}

}  // namespace quorvane::ext_test
