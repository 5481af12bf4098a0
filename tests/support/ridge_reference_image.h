// SPDX-License-Identifier: Apache-2.0
// The image and block grid of the plain renderings of the image steps.
#pragma once

#include <cstdint>
#include <vector>

namespace reference {

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> p;
    uint8_t at(int x, int y) const { return p[static_cast<size_t>(y * w + x)]; }
    uint8_t& at(int x, int y) { return p[static_cast<size_t>(y * w + x)]; }
};

struct Grid {
    int bw, bh;
    explicit Grid(const Image& im) : bw((im.w - 1) / 4), bh((im.h - 1) / 4) {}
};

}  // namespace reference
