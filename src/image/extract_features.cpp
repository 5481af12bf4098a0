// ExtractFeatures: the thirteen steps of feature extraction in order, then the
// record of the minutiae that survive them.
#include "image/extract_features.h"

#include <cstring>

#include "image/preprocess.h"
#include "image/ridge_steps.h"
#include "minutiae/candidates.h"
#include "minutiae/minutiae_steps.h"
#include "minutiae/record.h"

namespace quorvane {

namespace {

using Step = void (*)(WorkArea&, int32_t, int32_t);

// Runs steps one after the other, numbering them, and shows each result to
// the observer when there is one.
class StepRunner {
public:
    StepRunner(WorkArea& work, int32_t w, int32_t h, ExtractionObserver* observer, int32_t firstStep)
        : work_(work), w_(w), h_(h), observer_(observer), next_(firstStep) {}

    void Run(const char* name, Step step) {
        step(work_, w_, h_);
        Done(name);
    }
    void Done(const char* name) {
        if (observer_) observer_->AfterStep(next_, name, work_, w_, h_);
        ++next_;
    }

private:
    WorkArea& work_;
    int32_t w_, h_;
    ExtractionObserver* observer_;
    int32_t next_;
};

}  // namespace

bool ExtractionAcceptsSize(int32_t w, int32_t h) { return RidgeStepsAcceptSize(w, h) && MinutiaeStepsFit(w, h); }

int ExtractFeatures(WorkArea& work, int32_t w, int32_t h, uint8_t* record, ExtractionObserver* observer) {
    if (record == nullptr || !ExtractionAcceptsSize(w, h)) return 1;
    StepRunner steps(work, w, h, observer, 1);
    steps.Run("MeanFilter3x3", MeanFilter3x3);
    steps.Run("EstimateOrientationField", EstimateOrientationField);
    steps.Run("SmoothAlongRidges", SmoothAlongRidges);
    steps.Run("BinarizeByRing", BinarizeByRing);
    steps.Run("RefineOrientationField", RefineOrientationField);
    steps.Run("SmoothAlongRidges", SmoothAlongRidges);
    steps.Run("BinarizeByLocalMean", BinarizeByLocalMean);
    steps.Run("MajorityFilter3x3", MajorityFilter3x3);
    steps.Run("EstimateRidgePeriod", EstimateRidgePeriod);
    steps.Run("ThinRidges", ThinRidges);
    return ExtractFromSkeleton(work, w, h, record, observer);
}

int ExtractFromSkeleton(WorkArea& work, int32_t w, int32_t h, uint8_t* record, ExtractionObserver* observer) {
    if (record == nullptr || !ExtractionAcceptsSize(w, h)) return 1;
    StepRunner steps(work, w, h, observer, 11);
    steps.Run("DetectMinutiae", DetectMinutiae);
    steps.Run("BridgeGaps", BridgeGaps);
    const int32_t count = ValidateMinutiae(work, w, h);
    steps.Done("ValidateMinutiae");
    if (count < kMinRecordMinutiae) return 1;

    // Encoded aside first, so that a failure leaves the caller's buffer alone.
    uint8_t encoded[kRecordSize];
    if (EncodeRecord(FinalMinutiae(work, MakeBlockGrid(w, h)), nullptr, encoded) != 0) return 1;
    std::memcpy(record, encoded, kRecordSize);
    return 0;
}

}  // namespace quorvane
