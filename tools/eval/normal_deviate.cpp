// SPDX-License-Identifier: Apache-2.0
#include "eval/normal_deviate.h"

#include <algorithm>
#include <cmath>

namespace eval {

double NormalDeviate(double p) {
    p = std::clamp(p, 1e-15, 1.0 - 1e-15);
    // Phi(x) = erfc(-x / sqrt 2) / 2 grows with x: halve [-9, 9] (Phi(-9) is
    // about 1e-19) until the interval is as narrow as a double allows.
    double lo = -9.0, hi = 9.0;
    for (int i = 0; i < 80; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p) lo = mid;
        else hi = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace eval
