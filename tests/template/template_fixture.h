// SPDX-License-Identifier: Apache-2.0
// Builders of the template tests: records of chosen minutiae or by a
// formula, the unpacked structures of a block, and the TemplateTest fixture
// (an area and a block buffer of untouched bytes). Each test file that
// includes it has its own copy.
#pragma once

#include "template/format/template_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

#include "core/byte_order.h"

namespace quorvane {
namespace {

struct Spot {
    int32_t x, y;
    uint8_t type, direction;
};

[[maybe_unused]] std::vector<uint8_t> RecordOf(std::initializer_list<Spot> spots) {
    MinutiaList list{};
    for (const Spot& s : spots) list.minutiae[list.count++] = Minutia{0, s.x, s.y, s.type, s.direction};
    std::vector<uint8_t> record(kRecordSize);
    EXPECT_EQ(EncodeRecord(list, nullptr, record.data()), FeatureResult::kOk);
    return record;
}

// The minutiae of the formula i -> ((37 i) mod 200 + 5, (53 i) mod 270 + 4),
// types alternating, direction (71 i) mod 240.
[[maybe_unused]] std::vector<uint8_t> FormulaRecord(int n) {
    MinutiaList list{};
    list.count = n;
    for (int i = 0; i < n; ++i)
        list.minutiae[i] = Minutia{0, (i * 37) % 200 + 5, (i * 53) % 270 + 4, static_cast<uint8_t>(1 + i % 2),
                                   static_cast<uint8_t>((i * 71) % 240)};
    std::vector<uint8_t> record(kRecordSize);
    EXPECT_EQ(EncodeRecord(list, nullptr, record.data()), FeatureResult::kOk);
    return record;
}

struct Unpacked {
    int relativeDirection[3], bearing[3], distanceCode[3], centre, direction;
};

[[maybe_unused]] Unpacked StructureAt(const uint8_t* block, int k) {
    const uint8_t* p = block + 2 + 7 * k;
    const uint32_t w = ReadLe16(p), v = ReadLe24(p + 2);
    Unpacked u{};
    for (int s = 0; s < 3; ++s) {
        u.relativeDirection[s] = static_cast<int>((w >> (5 * s)) & 31);
        u.distanceCode[s] = static_cast<int>((v >> (4 * s)) & 15);
        u.bearing[s] = static_cast<int>((v >> (12 + 4 * s)) & 15);
    }
    u.centre = p[5];
    u.direction = p[6];
    return u;
}

// The structure of centre minutia g in a block, or -1.
[[maybe_unused]] int FindCentre(const uint8_t* block, int g) {
    for (int k = 0; k < block[0]; ++k)
        if (block[2 + 7 * k + 5] == g) return k;
    return -1;
}

class TemplateTest : public ::testing::Test {
protected:
    std::unique_ptr<WorkArea> area = std::make_unique<WorkArea>();
    uint8_t block[FingerTemplate::kBlockSize];

    FeatureResult Encode(const std::vector<uint8_t>& record) {
        std::memset(block, 0xEE, sizeof block);
        return EncodeTemplate(TemplateEncoderWorkOf(*area), record.data(), block);
    }
};

}  // namespace
}  // namespace quorvane
