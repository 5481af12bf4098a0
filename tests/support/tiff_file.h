// SPDX-License-Identifier: Apache-2.0
// Small TIFF files made in memory for the tests of the image readers and the tool.
#pragma once

#include <cstdint>
#include <vector>

namespace tifftest {

// A little-endian TIFF of one uncompressed strip: w x h, samples per pixel,
// 8 bits a sample, the pixels given.
inline std::vector<uint8_t> Tiff(uint16_t w, uint16_t h, uint16_t samples, const std::vector<uint8_t>& pixels) {
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    const uint32_t dataOffset = 8 + 2 + 12 * 9 + 4;
    const Entry entries[] = {{256, 3, w},   {257, 3, h},       {258, 3, 8},       {259, 3, 1},
                             {262, 3, samples >= 3 ? 2u : 1u}, {273, 4, dataOffset}, {277, 3, samples},
                             {278, 3, h},   {279, 4, static_cast<uint32_t>(pixels.size())}};
    std::vector<uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0, 9, 0};
    auto put = [&t](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) t.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    for (const Entry& e : entries) {
        put(e.tag, 2);
        put(e.type, 2);
        put(1, 4);
        put(e.value, 4);
    }
    put(0, 4);
    t.insert(t.end(), pixels.begin(), pixels.end());
    return t;
}

}  // namespace tifftest
