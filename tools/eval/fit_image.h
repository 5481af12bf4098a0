// SPDX-License-Identifier: Apache-2.0
// How `quorvane eval` brings an image to the size the SDK works at.
//
// The feature path takes a 152 x 200 sensor image (resampled by the SDK to
// 212 x 279) or an image at the working pitch used as it is. Images of the
// public sets are larger than 212 x 279 (300 x 300 up to 640 x 480, some too
// large for the work area), so:
//
//  crop (the default): a 212 x 279 window of the image, its pixels untouched,
//      centred on the print's foreground and moved inside the image where the
//      centre lies too close to a border. A side already at most 212 (279)
//      long is kept whole; an image at most 212 x 279 is used as it is.
//      The sets are scanned at about 500 dpi, the pitch of the working image
//      (ridges about 9 pixels apart), so cropping keeps the ridge spacing the
//      extraction is made for; the price is the part of the print outside the
//      window.
//  scale: the largest window of the sensor's proportions (152 : 200) that
//      fits in the image, centred on the foreground in the same way, is
//      reduced to 152 x 200 by an area (box) filter and then goes through the
//      SDK's own resampling to 212 x 279, as a sensor image does. It keeps
//      more of the print but shrinks ridge spacing by a factor that depends
//      on the set (0.93 for 300 x 300, 0.58 for 640 x 480). A 152 x 200 image
//      is used as it is.
//
// The foreground centre: the image is cut into 16 x 16 pixel blocks (a
// partial block at the right or bottom edge is left out); a block is
// foreground when its grey-level variance is at least a quarter of the
// variance at the 90th percentile of all blocks and at least 64 (a standard
// deviation of 8 grey levels). Ridges give high variance, the flat background
// of a sensor low; the percentile keeps a few extreme blocks (an edge of the
// platen) from setting the scale. The centre is the mean of the foreground
// block centres, or the image centre when no block qualifies.
#pragma once

#include <cstdint>

#include "imageio/image_io.h"

namespace eval {

enum class FitMode { kCrop, kScale };

inline constexpr int32_t kForegroundBlock = 16;
inline constexpr int64_t kMinForegroundVariance = 64;

// A window of the source image.
struct Window {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// Centre of the foreground (pixel coordinates).
void ForegroundCentre(const imageio::GreyImage& image, int32_t& cx, int32_t& cy);

// A width x height window (each at most the image's side) centred on (cx, cy)
// as nearly as the image's borders allow.
Window PlaceWindow(const imageio::GreyImage& image, int32_t width, int32_t height, int32_t cx, int32_t cy);

// The window each mode takes from an image (the whole image when it is used
// as it is).
Window FitWindow(const imageio::GreyImage& image, FitMode mode);

// The image the SDK is given: the window's pixels (crop) or the window area
// filtered to 152 x 200 (scale).
imageio::GreyImage FitImage(const imageio::GreyImage& image, FitMode mode, Window* window = nullptr);

// Area (box) filter of a window of source to width x height: each output pixel
// is the mean of the source area it covers, pixels cut by its edges counted
// by the part inside, rounded to nearest.
imageio::GreyImage AreaResample(const imageio::GreyImage& source, const Window& window, int32_t width,
                                int32_t height);

const char* FitModeName(FitMode mode);

}  // namespace eval
