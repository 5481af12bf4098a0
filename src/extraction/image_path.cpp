// SPDX-License-Identifier: Apache-2.0
// The enrollment driver's image path: working size, preprocessing, extraction.
#include "extraction/image_path.h"

#include <cstring>
#include <functional>

#include "image/preprocess.h"
#include "image/step_scratch.h"

namespace quorvane {

namespace {

bool IsSensorSize(int32_t w, int32_t h) { return w == kSensorWidth && h == kSensorHeight; }

bool Overlaps(const uint8_t* pixels, size_t size, const WorkArea& work) {
    // std::less orders pointers into unrelated buffers, for which a plain < gives no dependable
    // result. Two half-open ranges meet exactly when each begins before the other ends, so pixels
    // that end where work begins do not count as overlapping.
    const std::less<const uint8_t*> before;
    return before(pixels, work.bytes + kWorkAreaSize) && before(work.bytes, pixels + size);
}

}  // namespace

void WorkingSizeOf(int32_t w, int32_t h, int32_t& workingWidth, int32_t& workingHeight) {
    const bool sensor = IsSensorSize(w, h);
    workingWidth = sensor ? kWorkingWidth : w;
    workingHeight = sensor ? kWorkingHeight : h;
}

bool ImagePathAcceptsSize(int32_t w, int32_t h) {
    int32_t ww, wh;
    // The working size is judged, not the given one: a 152 x 200 image passes or fails as 212 x
    // 279.
    WorkingSizeOf(w, h, ww, wh);
    return ExtractionAcceptsSize(ww, wh) && Reaches(WeightedSmoothReach(ww, wh));
}

FeatureResult LoadWorkingImage(WorkArea& work, const uint8_t* pixels, int32_t w, int32_t h, int32_t& workingWidth,
                               int32_t& workingHeight) {
    if (pixels == nullptr) return FeatureResult::kMissingBuffer;
    if (!ImagePathAcceptsSize(w, h)) return FeatureResult::kSizeNotAccepted;
    const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
    // Must come before the first write, since both branches below read pixels while they fill
    // work.bytes, and memcpy does not allow overlap.
    if (Overlaps(pixels, size, work)) return FeatureResult::kMissingBuffer;
    // Set only after the checks, so a refusal leaves the caller's two sizes as they were.
    WorkingSizeOf(w, h, workingWidth, workingHeight);
    if (IsSensorSize(w, h))
        ResampleImage(pixels, work.bytes);
    else
        std::memcpy(work.bytes, pixels, size);
    return FeatureResult::kOk;
}

void PreprocessImage(WorkArea& work, int32_t w, int32_t h) {
    // Each filter keeps its rows right behind the image.
    const ImagePlane image{work.bytes, w, h};
    // The offset is the pixel count, 212 * 279 = 59148 for a sensor image. Clamping at 0 keeps a
    // negative side from turning into a huge size_t.
    const StepScratch behind{&work, static_cast<size_t>(w > 0 ? w : 0) * static_cast<size_t>(h > 0 ? h : 0)};
    // The filters work on the same plane one after another, so their order is part of the result.
    MeanFilter3x3(image, behind);
    NormalizeLocalContrast(image, behind);
    WeightedSmooth3x3(image, behind);
}

FeatureResult PrepareAndExtract(WorkArea& work, const uint8_t* pixels, int32_t w, int32_t h, uint8_t* record,
                                StepObserver* observer) {
    int32_t ww = 0, wh = 0;
    if (const FeatureResult loaded = LoadWorkingImage(work, pixels, w, h, ww, wh); !Succeeded(loaded)) return loaded;
    // From here on the working size counts; w and h describe only the caller's pixels.
    PreprocessImage(work, ww, wh);
    return ExtractFeatures(work, ww, wh, record, observer);
}

}  // namespace quorvane
