// SPDX-License-Identifier: Apache-2.0
// The test pattern and the PGM reader of the virtual module's captures (the
// synthetic finger is in synthetic_finger_source.cpp).
#include "sim/image_sources.h"

#include <cstdio>

namespace quorvane::sim {

void TestPattern(uint8_t* pixels, int32_t width, int32_t height) {
    // Slanted stripes about 8 pixels apart, dark ridges on a light ground.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                ((x + 2 * y) / 4) % 2 ? 60 : 200;
}

bool ReadPgm(const std::string& path, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
             std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": cannot open";
        return false;
    }
    int w = 0, h = 0, maxval = 0;
    const bool header = std::fscanf(f, "P5 %d %d %d", &w, &h, &maxval) == 3 && std::fgetc(f) != EOF;
    bool ok = header && w > 0 && h > 0 && w <= 65535 && h <= 65535 && maxval > 0 && maxval <= 255;
    if (ok) {
        pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        ok = std::fread(pixels.data(), 1, pixels.size(), f) == pixels.size();
    }
    std::fclose(f);
    if (!ok) {
        error = path + ": not a binary 8-bit PGM image";
        return false;
    }
    width = w;
    height = h;
    return true;
}

}  // namespace quorvane::sim
