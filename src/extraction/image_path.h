// SPDX-License-Identifier: Apache-2.0
// The image path of enrollment, for the tool, enrollment and evaluation: a
// grey image as it comes from a sensor or a file is brought to its working
// size (a 152 x 200 sensor image is resampled to 212 x 279, other sizes are
// used as they are), put at the start of the WorkArea, filtered by the three
// preprocessing filters and handed to ExtractFeatures.
#pragma once

#include <cstdint>

#include "core/work_area.h"
#include "extraction/extract_features.h"

namespace quorvane {

// The size an image of w x h pixels is worked at.
void WorkingSizeOf(int32_t w, int32_t h, int32_t& workingWidth, int32_t& workingHeight);

// True for the image sizes the path takes: the sensor size, and every size
// that extraction (and the preprocessing filters) run at.
bool ImagePathAcceptsSize(int32_t w, int32_t h);

// Puts the image, resampled when it has the sensor size, at the start of work
// and gives its working size. kMissingBuffer for null pixels or pixels that
// lie in work, kSizeNotAccepted for a size the path does not take (work
// untouched either way).
FeatureResult LoadWorkingImage(WorkArea& work, const uint8_t* pixels, int32_t w, int32_t h, int32_t& workingWidth,
                     int32_t& workingHeight);

// The three preprocessing filters, in order, on the working image.
void PreprocessImage(WorkArea& work, int32_t w, int32_t h);

// The whole path into record (370 bytes): the refusal of LoadWorkingImage or
// of ExtractFeatures; record is written only on kOk.
FeatureResult PrepareAndExtract(WorkArea& work, const uint8_t* pixels, int32_t w, int32_t h, uint8_t* record,
                      StepObserver* observer = nullptr);

}  // namespace quorvane
