// SPDX-License-Identifier: Apache-2.0
#include <cstring>

#include "core/byte_order.h"
#include "template/format/template_format.h"

namespace quorvane {

FeatureResult AssembleTemplate(TemplateEncoderWork& work, const uint8_t* record, uint8_t* out) {
    // Built apart from both the caller's buffers and the work area, so that
    // either may lie anywhere and out stays untouched on failure.
    uint8_t templ[FingerTemplate::kSize] = {};
    std::memcpy(templ + FingerTemplate::kRecordOffset, record, FingerTemplate::kRecordSize);
    const FeatureResult result =
        EncodeTemplate(work, templ + FingerTemplate::kRecordOffset, templ + FingerTemplate::kBlockOffset);
    if (!Succeeded(result)) return result;
    WriteLe16(templ + FingerTemplate::kChecksumOffset, TemplateChecksum(templ));
    std::memcpy(out, templ, FingerTemplate::kSize);
    return FeatureResult::kOk;
}

}  // namespace quorvane
