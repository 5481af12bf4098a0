// SPDX-License-Identifier: Apache-2.0
// The generator's own randomness: splitmix64 for seeding and hashing,
// xoshiro256** for streams, and smooth noise fields built from them. No
// standard-library distributions, whose output differs between libraries.
#pragma once

#include <cmath>
#include <cstdint>

namespace quorvane::synth {

constexpr uint64_t SplitMix64Next(uint64_t& state) {
    state += 0x9E3779B97F4A7C15ULL;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// A well-mixed 64-bit value of two inputs (seed derivation, lattice hashing).
constexpr uint64_t MixSeed(uint64_t a, uint64_t b) {
    uint64_t state = a ^ (b * 0xD6E8FEB86659FD93ULL);
    SplitMix64Next(state);
    return SplitMix64Next(state);
}

class Random {
public:
    explicit Random(uint64_t seed) {
        uint64_t state = seed;
        for (uint64_t& word : s_) word = SplitMix64Next(state);
    }

    uint64_t Next() {
        const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
        const uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = Rotl(s_[3], 45);
        return result;
    }

    // Uniform in [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    // Mean of two uniforms in [-1, 1): a triangular spread, most values near 0.
    double Triangular() { return Uniform() + Uniform() - 1.0; }
    // Approximately standard normal (sum of four uniforms, exact variance).
    double Normal() {
        const double sum = Uniform() + Uniform() + Uniform() + Uniform();
        return (sum - 2.0) * 1.7320508075688772;
    }
    // A seed for an independent stream.
    uint64_t Fork() { return Next(); }

private:
    static constexpr uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t s_[4] = {};
};

// Value at an integer lattice point, uniform in [-1, 1).
inline double LatticeValue(uint64_t seed, int64_t x, int64_t y) {
    const uint64_t h = MixSeed(seed ^ (static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ULL),
                               static_cast<uint64_t>(y));
    return static_cast<double>(h >> 11) * 0x1.0p-52 - 1.0;
}

// Smooth value noise in [-1, 1] with features about one unit apart:
// lattice values blended with a smoothstep.
inline double ValueNoise(uint64_t seed, double x, double y) {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const int64_t ix = static_cast<int64_t>(fx);
    const int64_t iy = static_cast<int64_t>(fy);
    double tx = x - fx;
    double ty = y - fy;
    tx = tx * tx * (3.0 - 2.0 * tx);
    ty = ty * ty * (3.0 - 2.0 * ty);
    const double v00 = LatticeValue(seed, ix, iy);
    const double v10 = LatticeValue(seed, ix + 1, iy);
    const double v01 = LatticeValue(seed, ix, iy + 1);
    const double v11 = LatticeValue(seed, ix + 1, iy + 1);
    const double top = v00 + (v10 - v00) * tx;
    const double bottom = v01 + (v11 - v01) * tx;
    return top + (bottom - top) * ty;
}

// Two octaves of value noise, roughly in [-1, 1].
inline double FractalNoise(uint64_t seed, double x, double y) {
    return 0.7 * ValueNoise(seed, x, y) +
           0.3 * ValueNoise(seed ^ 0x5851F42D4C957F2DULL, 2.03 * x + 17.1, 2.03 * y - 9.7);
}

}  // namespace quorvane::synth
