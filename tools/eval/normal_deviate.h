// SPDX-License-Identifier: Apache-2.0
// The normal deviate of a probability: the x with Phi(x) = p, where Phi is
// the standard normal distribution function. The axes of a DET plot on
// normal-deviate scales place a rate p at NormalDeviate(p).
#pragma once

namespace eval {

// For 0 < p < 1; p is clamped to [1e-15, 1 - 1e-15].
double NormalDeviate(double p);

}  // namespace eval
