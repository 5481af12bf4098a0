// SPDX-License-Identifier: Apache-2.0
// Little-endian field access on byte buffers.
#pragma once

#include <cstdint>

namespace quorvane {

// Bytes are widened to unsigned before shifting, so no shift reaches a sign bit, and p needs no
// alignment.
inline uint32_t ReadLe16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
inline uint32_t ReadLe24(const uint8_t* p) { return ReadLe16(p) | uint32_t{p[2]} << 16; }
inline uint32_t ReadLe32(const uint8_t* p) { return ReadLe24(p) | uint32_t{p[3]} << 24; }

// Bits above the written width are dropped: 0x12345 is stored as 45 23. The wider writers add
// their high bytes after these.
inline void WriteLe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteLe24(uint8_t* p, uint32_t v) {
    WriteLe16(p, v);
    p[2] = static_cast<uint8_t>(v >> 16);
}
inline void WriteLe32(uint8_t* p, uint32_t v) {
    WriteLe24(p, v);
    p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace quorvane
