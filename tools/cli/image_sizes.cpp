// SPDX-License-Identifier: Apache-2.0
#include "cli/image_sizes.h"

#include <algorithm>

#include "image/extraction_layout.h"
#include "image/preprocess.h"
#include "extraction/image_path.h"

namespace cli {

namespace {

// The path takes no side beyond this (the work area holds about 178,000
// pixels, and the thinnest image still needs a few blocks across).
constexpr int32_t kLongestSide = 4096;

std::string Size(const NamedSize& s) { return std::to_string(s.width) + " x " + std::to_string(s.height); }

}  // namespace

int32_t LargestAcceptedHeight(int32_t width) {
    // Searching from the top down makes the first accepted height the largest, without assuming
    // that every smaller height is accepted too. It costs up to 4096 calls of the predicate for a
    // width.
    for (int32_t h = kLongestSide; h > 0; --h)
        if (quorvane::ImagePathAcceptsSize(width, h)) return h;
    return 0;
}

std::vector<NamedSize> NamedSizes(int32_t width, int32_t height) {
    (void)height;
    // UnsupportedSizeMessage reads these two by position, as sizes[0] and sizes[1], so they must
    // stay first and in this order.
    std::vector<NamedSize> sizes = {{quorvane::kSensorWidth, quorvane::kSensorHeight, false},
                                    {quorvane::kWorkingWidth, quorvane::kWorkingHeight, false}};
    auto addLimit = [&](int32_t w) {
        const int32_t h = LargestAcceptedHeight(w);
        if (h == 0) return;
        // An image 256 wide would otherwise list 256 twice, since it is also a dataset width.
        // Entries that are not limits do not count as duplicates.
        for (const NamedSize& s : sizes)
            if (s.limit && s.width == w) return;
        sizes.push_back({w, h, true});
    };
    // The image's own width goes before the dataset widths, so its limit, if it has one, is at
    // index 2.
    addLimit(width);
    for (const int32_t w : kDatasetWidths) addLimit(w);
    return sizes;
}

std::string UnsupportedSizeMessage(int32_t width, int32_t height) {
    const std::vector<NamedSize> sizes = NamedSizes(width, height);
    std::string message = "unsupported image size " + std::to_string(width) + " x " + std::to_string(height) +
                          ": the image path takes " + Size(sizes[0]) + " sensor images (resampled to " +
                          Size(sizes[1]) + ") and other sizes whose planes fit its work area";
    size_t next = 2;
    // When no height is accepted at this width, NamedSizes added no entry for it and index 2 holds
    // a dataset width instead; comparing the widths tells the two apart.
    if (next < sizes.size() && sizes[next].width == width) {
        message += "; at width " + std::to_string(width) + " at most " + Size(sizes[next]);
        ++next;
    } else {
        message += "; no height at width " + std::to_string(width);
    }
    if (next < sizes.size()) {
        message += "; the largest at other widths: ";
        for (size_t i = next; i < sizes.size(); ++i) message += (i > next ? ", " : "") + Size(sizes[i]);
    }
    return message + " (larger images: crop or scale them, as quorvane eval --mode does)";
}

}  // namespace cli
