// SPDX-License-Identifier: Apache-2.0
// What a gallery entry may hold, checked before anything is stored: the id
// (the caller's name for the person or finger), the optional finger label
// and the template bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/work_area.h"

namespace quorvane {

inline constexpr size_t kGalleryTemplateSize = 512;
inline constexpr size_t kMaxGalleryIdBytes = 255;
inline constexpr size_t kMaxGalleryLabelBytes = 255;

using GalleryTemplate = std::array<uint8_t, kGalleryTemplateSize>;

// An id of 1..255 bytes of UTF-8 without control characters. Otherwise
// false, with why in message.
bool GalleryIdAccepted(const std::string& id, std::string& message);

// A finger label of 0..255 bytes of UTF-8 without control characters.
bool GalleryLabelAccepted(const std::string& label, std::string& message);

// The template to store for bytes given as a template or a record:
//   512 bytes: a template; its header must be "30" and "0" or "1", its
//     record part must decode and its checksum must hold;
//   370 bytes: a feature record with that header that decodes; it is
//     completed into a template as the template command does.
// Anything else is refused, with why in message. area is working memory.
bool GalleryTemplateOf(WorkArea& area, const uint8_t* bytes, size_t size, GalleryTemplate& out, std::string& message);

// The quality figure of a template, as the quality export gives it.
int32_t GalleryQualityOf(const GalleryTemplate& t);

// Why a record part does not decode, for messages ("" when it does).
std::string RecordProblem(const uint8_t* record);

// CRC-32 (IEEE) of bytes, continuing from crc (0 to start).
uint32_t GalleryCrc32(const void* bytes, size_t size, uint32_t crc = 0);

}  // namespace quorvane
