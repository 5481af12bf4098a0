// SPDX-License-Identifier: Apache-2.0
// Binary PGM (P5, 8-bit): read with comments and any maximum value up to 255, written plain.
#include <string>
#include <vector>

#include "image_formats.h"

namespace imageio {

namespace {

// Parses a PGM header by moving one index, i, through the bytes, then copies the pixels that
// follow. ReadNumber skips separators through SkipSpaceAndComments and leaves i just past the last
// digit, so DecodePgm can read width, height and maxval in turn and find the pixel data from
// there. EncodePgm writes the matching form with maxval 255.
bool SkipSpaceAndComments(const uint8_t* d, size_t n, size_t& i) {
    while (i < n) {
        if (d[i] == '#') {
            while (i < n && d[i] != '\n') ++i;
        } else if (d[i] == ' ' || d[i] == '\t' || d[i] == '\r' || d[i] == '\n') {
            ++i;
        } else {
            return true;
        }
    }
    return false;
}

bool ReadNumber(const uint8_t* d, size_t n, size_t& i, int64_t& value) {
    // True from the skip guarantees i < n, which makes reading d[i] valid here.
    if (!SkipSpaceAndComments(d, n, i) || d[i] < '0' || d[i] > '9') return false;
    value = 0;
    while (i < n && d[i] >= '0' && d[i] <= '9') {
        value = value * 10 + (d[i] - '0');
        // Checked after each digit, so value is at most 2^31 before the next multiplication and a
        // long run of digits cannot overflow.
        if (value > (1LL << 31)) return false;
        ++i;
    }
    return true;
}

}  // namespace

bool DecodePgm(const uint8_t* d, size_t n, GreyImage& image, std::string& error) {
    size_t i = 2;
    int64_t w, h, maxval;
    if (!ReadNumber(d, n, i, w) || !ReadNumber(d, n, i, h) || !ReadNumber(d, n, i, maxval)) {
        error = "malformed PGM header";
        return false;
    }
    if (maxval < 1 || maxval > 65535) {
        error = "malformed PGM header: bad maxval " + std::to_string(maxval) + " (1 to 255 taken)";
        return false;
    }
    if (maxval > 255) {
        error = "PGM with more than 8 bits a pixel is not supported";
        return false;
    }
    if (!SizeAcceptable(w, h, error)) return false;
    // Without this test the increment below could take i past n, and the unsigned n - i would wrap
    // to a huge count.
    if (i >= n) {
        error = "truncated PGM";
        return false;
    }
    // Exactly one byte is skipped, since a first pixel of value 10 or 32 would look like more
    // whitespace.
    ++i;  // the single whitespace byte after maxval
    const size_t count = static_cast<size_t>(w * h);
    if (n - i < count) {
        error = "truncated PGM: " + std::to_string(n - i) + " of " + std::to_string(count) + " pixel bytes";
        return false;
    }
    image.width = static_cast<int32_t>(w);
    image.height = static_cast<int32_t>(h);
    image.pixels.assign(d + i, d + i + count);
    // Scales to 0..255, rounding to nearest: with maxval 100, a sample of 50 gives (12750 + 50) /
    // 100 = 128. Samples above maxval become 255.
    if (maxval != 255)
        for (uint8_t& p : image.pixels)
            p = static_cast<uint8_t>(p > maxval ? 255 : (p * 255 + maxval / 2) / maxval);
    return true;
}

std::vector<uint8_t> EncodePgm(const GreyImage& image) {
    const std::string header = "P5\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), image.pixels.begin(), image.pixels.end());
    return bytes;
}

}  // namespace imageio
