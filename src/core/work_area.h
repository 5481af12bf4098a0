// SPDX-License-Identifier: Apache-2.0
// The working memory of extraction, matching, template encoding and
// consolidation: one block of bytes that each phase lays its own typed
// structures over.
//
// The exports use the one process-wide area (SharedWorkArea). Internal steps
// take the area they work in as a parameter, so that tools and tests can run
// several computations side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace quorvane {

inline constexpr size_t kWorkAreaSize = 204800;

struct alignas(16) WorkArea {
    uint8_t bytes[kWorkAreaSize];

    // A typed view of the bytes at offset (the layouts of the phases that use
    // the area are plain structs of integers placed at fixed offsets).
    template <class T>
    T* At(size_t offset) {
        return std::launder(reinterpret_cast<T*>(bytes + offset));
    }
    // The layout T of a phase at its fixed place in the area, checked at
    // compile time to lie inside the area and to be aligned for T.
    template <class T, size_t Offset = 0>
    T& Place() {
        static_assert(Offset % alignof(T) == 0 && alignof(T) <= 16, "layout misaligned in the work area");
        static_assert(Offset + sizeof(T) <= kWorkAreaSize, "layout does not fit the work area");
        return *At<T>(Offset);
    }
};

// The area behind the exported functions (kept with all the library's state, src/api/library_state.cpp).
WorkArea& SharedWorkArea();

}  // namespace quorvane
