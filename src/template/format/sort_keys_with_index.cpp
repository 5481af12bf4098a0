// SPDX-License-Identifier: Apache-2.0
#include "template/format/template_format.h"

namespace quorvane {

bool SortKeysWithIndex(int32_t* keys, int32_t* index, int32_t n, SortRangeStack& stack) {
    int32_t depth = 1;
    stack.start[0] = 0;
    stack.end[0] = n;
    while (depth > 0) {
        if (depth == SortRangeStack::kCapacity) return false;
        const int32_t lo = stack.start[depth - 1];
        const int32_t hi = stack.end[depth - 1];
        int32_t left = lo;
        int32_t right = hi - 1;
        if (left >= right) {
            --depth;
            continue;
        }

        // Partition around the first element; each move carries the index along.
        const int32_t pivotKey = keys[left];
        const int32_t pivotIndex = index[left];
        while (left < right) {
            while (keys[right] >= pivotKey && left < right) --right;
            if (left < right) {
                keys[left] = keys[right];
                index[left] = index[right];
                ++left;
            }
            while (keys[left] <= pivotKey && left < right) ++left;
            if (left < right) {
                keys[right] = keys[left];
                index[right] = index[left];
                --right;
            }
        }
        keys[left] = pivotKey;
        index[left] = pivotIndex;

        // The top becomes [lo, left), [left + 1, hi) goes above it; the shorter
        // range is sorted first, which keeps the stack shallow.
        stack.end[depth - 1] = left;
        stack.start[depth] = left + 1;
        stack.end[depth] = hi;
        if (hi - (left + 1) > left - lo) {
            stack.start[depth] = lo;
            stack.end[depth] = left;
            stack.start[depth - 1] = left + 1;
            stack.end[depth - 1] = hi;
        }
        ++depth;
    }
    return true;
}

}  // namespace quorvane
