// SPDX-License-Identifier: Apache-2.0
// ExtractFeatures: the thirteen steps of feature extraction in order (the ten
// ridge steps through their runner, then the three minutiae steps), then the
// record of the minutiae that survive them.
#include "extraction/extract_features.h"

#include <cstring>

#include "core/feature_record.h"
#include "minutiae/candidates.h"
#include "minutiae/minutiae_steps.h"

namespace quorvane {

bool ExtractionAcceptsSize(int32_t w, int32_t h) { return RidgeStepsAcceptSize(w, h) && MinutiaeStepsFit(w, h); }

FeatureResult ExtractFeatures(WorkArea& work, int32_t w, int32_t h, uint8_t* record, StepObserver* observer) {
    if (record == nullptr) return FeatureResult::kMissingBuffer;
    if (!ExtractionAcceptsSize(w, h)) return FeatureResult::kSizeNotAccepted;
    const ExtractionPlanes planes = ExtractionPlanesOf(work, w, h);
    // Steps 1 to 10, MeanFilter3x3 .. ThinRidges (kRidgeSteps): the skeleton
    // and the two block maps.
    if (const FeatureResult ridges = RunRidgeSteps(planes, observer); !Succeeded(ridges)) return ridges;
    // Steps 11 to 13 and the record.
    return ExtractFromSkeleton(planes, record, observer);
}

FeatureResult ExtractFromSkeleton(const ExtractionPlanes& p, uint8_t* record, StepObserver* observer) {
    if (record == nullptr) return FeatureResult::kMissingBuffer;
    if (!ExtractionAcceptsSize(p.image.w, p.image.h)) return FeatureResult::kSizeNotAccepted;
    const MinutiaeLists lists = MinutiaeListsOf(p);
    auto Show = [&](int32_t step, const char* name) {
        if (observer) observer->AfterStep(step, name, p);
    };
    DetectMinutiae(p.image, p.orientation, lists.candidates, lists.traces);
    Show(11, "DetectMinutiae");
    BridgeGaps(p.image, lists.candidates);
    Show(12, "BridgeGaps");
    const int32_t count =
        ValidateMinutiae(p.image, p.orientation, p.period, lists.candidates, lists.traces, lists.minutiae);
    Show(13, "ValidateMinutiae");
    if (count < kMinRecordMinutiae) return FeatureResult::kTooFewMinutiae;

    // Encoded aside first, so that a failure leaves the caller's buffer alone.
    uint8_t encoded[kRecordSize];
    if (const FeatureResult encoding = EncodeRecord(lists.minutiae, nullptr, encoded); !Succeeded(encoding))
        return encoding;
    std::memcpy(record, encoded, kRecordSize);
    return FeatureResult::kOk;
}

}  // namespace quorvane
