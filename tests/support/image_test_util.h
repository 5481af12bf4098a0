// SPDX-License-Identifier: Apache-2.0
// Helpers of the image-step tests: a heap WorkArea, synthetic images, and
// working-size windows cut from the public image sets.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/work_area.h"
#include "image/extraction_planes.h"
#include "ridge_reference.h"
#ifdef QUORVANE_HAVE_IMAGEIO
#include "image_io.h"
#endif

namespace testutil {

using reference::Image;

inline std::unique_ptr<quorvane::WorkArea> NewWorkArea() {
    auto area = std::make_unique<quorvane::WorkArea>();
    std::memset(area->bytes, 0xA5, sizeof(area->bytes));  // no step may rely on cleared memory
    return area;
}

inline Image Uniform(int w, int h, uint8_t v) { return Image{w, h, std::vector<uint8_t>(static_cast<size_t>(w * h), v)}; }

inline Image Noise(int w, int h, uint32_t seed, int lo = 0, int hi = 255) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(lo, hi);
    Image im = Uniform(w, h, 0);
    for (auto& v : im.p) v = static_cast<uint8_t>(d(rng));
    return im;
}

// Sinusoidal ridges across the unit vector (nx, ny) with the given period in
// pixels, plus optional noise.
inline Image Stripes(int w, int h, double nx, double ny, double period, uint32_t seed = 0, int noise = 0) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-noise, noise);
    Image im = Uniform(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double t = (x * nx + y * ny) * 2.0 * 3.14159265358979 / period;
            int v = static_cast<int>(128 + 100 * std::sin(t)) + (noise ? d(rng) : 0);
            im.at(x, y) = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    return im;
}

// Concentric rings: curved ridges of every orientation.
inline Image Whorl(int w, int h, double period, uint32_t seed = 1, int noise = 20) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-noise, noise);
    Image im = Uniform(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double r = std::hypot(x - w / 2.0, y - h / 2.0);
            int v = static_cast<int>(128 + 110 * std::sin(r * 2.0 * 3.14159265358979 / period)) + d(rng);
            im.at(x, y) = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    return im;
}

inline void Put(quorvane::WorkArea& work, const Image& im) {
    std::memcpy(work.bytes, im.p.data(), im.p.size());
}
inline Image Get(quorvane::WorkArea& work, int w, int h) {
    Image im{w, h, std::vector<uint8_t>(static_cast<size_t>(w * h))};
    std::memcpy(im.p.data(), work.bytes, im.p.size());
    return im;
}

// The image after one step run on it in a fresh area, on the planes of
// extraction: a ridge step keeps its scratch behind the block planes, a
// preprocessing filter (ApplyFilter) right behind the image.
inline Image Run(void (*step)(const quorvane::ExtractionPlanes&), const Image& in) {
    auto work = NewWorkArea();
    Put(*work, in);
    step(quorvane::ExtractionPlanesOf(*work, in.w, in.h));
    return Get(*work, in.w, in.h);
}
inline Image Apply(void (*step)(quorvane::ImagePlane, quorvane::StepScratch), const Image& in) {
    auto work = NewWorkArea();
    Put(*work, in);
    const quorvane::ExtractionPlanes p = quorvane::ExtractionPlanesOf(*work, in.w, in.h);
    step(p.image, p.scratch);
    return Get(*work, in.w, in.h);
}
inline Image ApplyFilter(void (*filter)(quorvane::ImagePlane, quorvane::StepScratch), const Image& in) {
    auto work = NewWorkArea();
    Put(*work, in);
    const quorvane::ExtractionPlanes p = quorvane::ExtractionPlanesOf(*work, in.w, in.h);
    filter(p.image, p.behindImage);
    return Get(*work, in.w, in.h);
}

inline std::string DatasetsDir() { return QUORVANE_DATASETS; }

// Working-size windows (212 x 279) cut from the middle of up to `count`
// images of every set present; empty when the sets are absent.
inline std::vector<Image> DatasetWindows(size_t count, int w = 212, int h = 279) {
    std::vector<Image> out;
#ifdef QUORVANE_HAVE_IMAGEIO
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(DatasetsDir(), ec)) return out;
    std::vector<fs::path> files;
    for (const auto& set : fs::directory_iterator(DatasetsDir(), ec)) {
        if (!set.is_directory()) continue;
        std::vector<fs::path> inSet;
        for (const auto& f : fs::directory_iterator(set.path(), ec))
            if (f.path().extension() == ".png") inSet.push_back(f.path());
        std::sort(inSet.begin(), inSet.end());
        for (size_t i = 0; i < inSet.size() && i < count; ++i) files.push_back(inSet[i * inSet.size() / count]);
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        imageio::GreyImage g;
        std::string error;
        if (!imageio::ReadGrey(f.string(), g, error) || g.width < w || g.height < h) continue;
        Image im = Uniform(w, h, 0);
        const int x0 = (g.width - w) / 2, y0 = (g.height - h) / 2;
        for (int y = 0; y < h; ++y)
            std::memcpy(&im.p[static_cast<size_t>(y * w)],
                        &g.pixels[static_cast<size_t>((y0 + y) * g.width + x0)], static_cast<size_t>(w));
        out.push_back(std::move(im));
    }
#else
    (void)count;
    (void)w;
    (void)h;
#endif
    return out;
}

}  // namespace testutil
