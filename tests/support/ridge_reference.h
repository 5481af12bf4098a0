// SPDX-License-Identifier: Apache-2.0
// Plain, slow renderings of the image steps, written pixel by pixel from the
// step descriptions (whole windows summed directly, whole-image copies instead
// of rings and bands). The library's running-sum and banded forms must agree
// with them byte for byte.
// The image and grid are in ridge_reference_image.h, the filters in
// ridge_reference_filters.h, the orientation steps in
// ridge_reference_orientation.h, the period and thinning in
// ridge_reference_period.h.
#pragma once

#include "ridge_reference_filters.h"
#include "ridge_reference_image.h"
#include "ridge_reference_orientation.h"
#include "ridge_reference_period.h"
