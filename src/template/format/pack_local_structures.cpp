// SPDX-License-Identifier: Apache-2.0
#include <cstring>

#include "core/byte_order.h"
#include "template/format/template_format.h"

namespace quorvane {

// Serialises the structures that ThinStructures kept into the template's fixed-size block, behind
// a clamped count; unused entries stay zero, so equal input gives equal bytes.
void PackLocalStructures(const LocalStructure* structures, int32_t count, uint8_t* block) {
    std::memset(block, 0, FingerTemplate::kBlockSize);
    if (count < 0) count = 0;
    // The last of 19 entries ends at 2 + 19 * 7 = 135 of the 140 bytes; a twentieth would need
    // 142.
    if (count > kMaxLocalStructures) count = kMaxLocalStructures;
    block[0] = static_cast<uint8_t>(count);
    for (int32_t k = 0; k < count; ++k) {
        const LocalStructure& s = structures[k];
        uint8_t* out = block + 2 + kPackedStructureSize * static_cast<size_t>(k);
        // W: three 5-bit relative directions; V: three 4-bit distance codes, then three 4-bit bearings.
        const uint32_t w = (s.relativeDirection[0] & 31u) | (s.relativeDirection[1] & 31u) << 5 |
                           (s.relativeDirection[2] & 31u) << 10;
        // The six nibbles fill 24 bits: distance codes 1, 2, 3 with bearings 4, 5, 6 give
        // 0x654321.
        const uint32_t v = (s.distanceCode[0] & 15u) | (s.distanceCode[1] & 15u) << 4 |
                           (s.distanceCode[2] & 15u) << 8 | (s.bearing[0] & 15u) << 12 |
                           (s.bearing[1] & 15u) << 16 | (s.bearing[2] & 15u) << 20;
        WriteLe16(out, w);
        WriteLe24(out + 2, v);
        out[5] = s.centre;
        out[6] = s.centreDirection;
    }
}

}  // namespace quorvane
