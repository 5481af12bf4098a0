// SPDX-License-Identifier: Apache-2.0
// What the extract and draw commands share: an image file run through the
// image path, with messages that say why it failed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/feature_record.h"
#include "core/work_area.h"
#include "imageio/image_io.h"

namespace tool {

struct ExtractedImage {
    int32_t width = 0, height = 0;  // the image as read
    imageio::GreyImage working;  // the image at its working size, before preprocessing
    std::vector<uint8_t> skeleton;  // the skeleton plane after extraction (0 ridge, 1 bridge)
    quorvane::MinutiaList minutiae{};  // the final list, also when too few for a record
    uint8_t record[quorvane::kRecordSize] = {};
    bool recordMade = false;
};

// Reads path and runs the image path on it. Returns false with a message on
// stderr when the file cannot be read or its size is not taken. A too small
// number of minutiae is not an error here: recordMade tells.
bool ExtractImageFile(const std::string& path, ExtractedImage& out);

// The record (370 bytes) of a decoded image through the enrollment driver's
// image path (a sensor-size image is resampled, then the three preprocessing
// filters and extraction). False, with a message naming path, for a size the
// path does not take or too few minutiae.
bool RecordOfImage(const std::string& path, const imageio::GreyImage& image, std::vector<uint8_t>& record);

// Reads a record or a template (370 or 512 bytes, checked as every record is:
// ReadRecordOrTemplate), kept as read, or an image, whose record it gives.
// False, with a message.
bool ReadRecordTemplateOrImage(const std::string& path, std::vector<uint8_t>& bytes);

// "fewer than 6 minutiae (N found)".
std::string TooFewMessage(const ExtractedImage& image);

}  // namespace tool
