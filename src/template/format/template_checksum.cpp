// SPDX-License-Identifier: Apache-2.0
#include "template/format/template_format.h"

namespace quorvane {

// Sums record and block, which must be final by then; at most 130050 before the wrap.
uint16_t TemplateChecksum(const uint8_t* templ) {
    uint32_t sum = 0;
    for (size_t i = 0; i < FingerTemplate::kChecksumOffset; ++i) sum += templ[i];
    return static_cast<uint16_t>(sum & 0xFFFFu);
}

}  // namespace quorvane
