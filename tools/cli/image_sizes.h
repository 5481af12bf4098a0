// SPDX-License-Identifier: Apache-2.0
// The image sizes the image path takes, as the tool names them when it
// refuses one: computed from the same predicate that decides
// (quorvane::ImagePathAcceptsSize), never written down by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

struct NamedSize {
    int32_t width = 0;
    int32_t height = 0;
    // True for a limit: the largest height the path takes at this width (one
    // row more is refused). False for an example of a size always taken.
    bool limit = false;
};

// The largest height taken at width (0 when no height is).
int32_t LargestAcceptedHeight(int32_t width);

// The widths of the public FVC sets' images (shared/datasets), for which the
// message names the largest heights.
inline constexpr int32_t kDatasetWidths[] = {240, 256, 288, 296, 300, 328, 388, 448, 640};

// The sizes the message for a refused width x height names, in its order: the
// sensor's 152 x 200 and the working 212 x 279, the largest at the image's own
// width, then the largest at each dataset width that takes any height.
std::vector<NamedSize> NamedSizes(int32_t width, int32_t height);

// "unsupported image size W x H: ..." naming the sizes of NamedSizes.
std::string UnsupportedSizeMessage(int32_t width, int32_t height);

}  // namespace cli
