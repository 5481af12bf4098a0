// SPDX-License-Identifier: Apache-2.0
// What the virtual module's captures hold: a source that fills each image
// (a test pattern, a synthetic finger), or PGM files read as they are taken.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvane::sim {

// Fills one image of width x height pixels (grey, row by row).
using ImageSource = std::function<void(uint8_t* pixels, int32_t width, int32_t height)>;

// A striped pattern, the simplest stand-in for a finger.
void TestPattern(uint8_t* pixels, int32_t width, int32_t height);

// One synthetic finger, grown from seed at the first capture; every capture
// is a fresh impression of it (impression seeds 1, 2, ... of the finger). A
// 152 x 200 image is a sensor impression; other sizes are rendered at the
// working pitch, as the enrollment path takes them. The default source.
ImageSource SyntheticFingerSource(uint64_t seed);
inline constexpr uint64_t kDefaultFingerSeed = 1;

// Reads a binary PGM (P5, 8-bit). False with a message in error when it cannot.
bool ReadPgm(const std::string& path, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
             std::string& error);

}  // namespace quorvane::sim
