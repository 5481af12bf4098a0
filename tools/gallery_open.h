// SPDX-License-Identifier: Apache-2.0
// What the gallery and identify commands share: opening the gallery file with
// a message when it cannot be used.
#pragma once

#if QUORVANE_HAVE_GALLERY
#include <memory>
#include <string>

#include "gallery_store/gallery.h"
#include "tool_io.h"

namespace tool {

inline std::unique_ptr<quorvane::Gallery> OpenGallery(const std::string& path, quorvane::Gallery::Access access) {
    quorvane::GalleryFailure f;
    auto g = quorvane::Gallery::Open(path, access, f);
    if (!g) Error(f.message);
    return g;
}

}  // namespace tool
#endif
