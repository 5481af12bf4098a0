// ExtractFeatures: the thirteen steps of feature extraction in order (the ten
// ridge steps through their runner, then the three minutiae steps), then the
// record of the minutiae that survive them.
#include "extraction/extract_features.h"

#include <cstring>

#include "core/feature_record.h"
#include "image/ridge_pipeline.h"
#include "minutiae/candidates.h"
#include "minutiae/minutiae_steps.h"

namespace quorvane {

namespace {

using Step = void (*)(WorkArea&, int32_t, int32_t);

// Runs the minutiae steps one after the other, numbering them, and shows each
// result to the observer when there is one.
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

// Hands the ridge runner's steps on to the extraction observer.
void ShowRidgeStep(void* context, const RidgeStep& step, WorkArea& work, int32_t w, int32_t h) {
    static_cast<ExtractionObserver*>(context)->AfterStep(step.number, step.name, work, w, h);
}

}  // namespace

bool ExtractionAcceptsSize(int32_t w, int32_t h) { return RidgeStepsAcceptSize(w, h) && MinutiaeStepsFit(w, h); }

int ExtractFeatures(WorkArea& work, int32_t w, int32_t h, uint8_t* record, ExtractionObserver* observer) {
    if (record == nullptr || !ExtractionAcceptsSize(w, h)) return 1;
    // Steps 1 to 10, MeanFilter3x3 .. ThinRidges (kRidgeSteps): the skeleton
    // and the two block maps.
    if (RunRidgeSteps(work, w, h, observer ? ShowRidgeStep : nullptr, observer) != 0) return 1;
    // Steps 11 to 13 and the record.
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
