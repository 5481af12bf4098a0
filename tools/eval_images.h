// SPDX-License-Identifier: Apache-2.0
// The images of an evaluation: each read, fitted to what the SDK takes
// (eval/fit_image.h) and put through the image path on a thread's WorkArea.
#pragma once

#include <cstdint>
#include <string>

#include "core/feature_record.h"
#include "core/work_area.h"
#include "eval/dataset.h"
#include "eval/fit_image.h"
#include "imageio/image_io.h"

namespace tool {

struct ImageResult {
    bool read = false;
    std::string error;         // why the file could not be read
    int32_t width = 0, height = 0;
    bool recordMade = false;
    uint8_t record[quorvane::kRecordSize] = {};
    int32_t minutiae = 0;
    double readMs = 0.0;        // reading, decoding and fitting
    double pathMs = 0.0;        // the image path (PrepareAndExtract)
};

// The image the SDK is given, read and fitted; the size it was read at in
// width and height.
bool LoadFitted(const std::string& path, eval::FitMode mode, imageio::GreyImage& fitted, int32_t& width,
                int32_t& height, std::string& error);

// Reads and fits one image and extracts its record, timing both; an image
// that cannot be read (or is too large to hold) fails alone, with its error.
void ExtractOne(const eval::DatasetImage& image, eval::FitMode mode, quorvane::WorkArea& area, ImageResult& out);

// The name without its extension ("1_2.png" -> "1_2").
std::string Stem(const std::string& name);

}  // namespace tool
