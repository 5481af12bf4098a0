// SPDX-License-Identifier: Apache-2.0
// The blocking of a trace's start pixel's direct neighbours (internal to the
// fork traces): right after the first move, the two direct neighbours across
// the move are set to background so that the trace cannot fall back into
// another branch diagonally; right after the second move they get the values
// saved at construction back. A first move that stays put (the start pixel had
// no ridge neighbour left) is both vertical and horizontal and blocks all four.
// Release() also undoes a block whose trace ended before its second move, so
// no trace leaves the skeleton changed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "minutiae/ridge_code.h"

namespace quorvane {

class NeighbourBlock {
public:
    // (row, column) must not lie on the image border.
    NeighbourBlock(uint8_t* image, int32_t w, int32_t row, int32_t column)
        : centre_(image + static_cast<ptrdiff_t>(row) * w + column), w_(w) {
        saved_[kLeft] = centre_[-1];
        saved_[kRight] = centre_[1];
        saved_[kAbove] = centre_[-static_cast<ptrdiff_t>(w)];
        saved_[kBelow] = centre_[static_cast<ptrdiff_t>(w)];
    }

    // Called after each move of a trace from the centre, with the number of
    // steps taken so far and the last move.
    void AfterMove(int32_t steps, int32_t rowStep, int32_t columnStep) {
        if (steps == 1) {
            if (columnStep == 0) {  // vertical
                Block(kLeft);
                Block(kRight);
            }
            if (rowStep == 0) {  // horizontal
                Block(kAbove);
                Block(kBelow);
            }
        } else if (steps == 2) {
            Release();
        }
    }

    // Gives the blocked neighbours their saved values back.
    void Release() {
        for (int k = 0; k < 4; ++k)
            if (blocked_[k]) {
                Pixel(k) = saved_[k];
                blocked_[k] = false;
            }
    }

private:
    enum { kLeft, kRight, kAbove, kBelow };

    uint8_t& Pixel(int k) {
        switch (k) {
            case kLeft: return centre_[-1];
            case kRight: return centre_[1];
            case kAbove: return centre_[-static_cast<ptrdiff_t>(w_)];
            default: return centre_[static_cast<ptrdiff_t>(w_)];
        }
    }
    void Block(int k) {
        Pixel(k) = kSkeletonBackground;
        blocked_[k] = true;
    }

    uint8_t* centre_;
    int32_t w_;
    uint8_t saved_[4] = {};
    bool blocked_[4] = {false, false, false, false};
};

}  // namespace quorvane
