// SPDX-License-Identifier: Apache-2.0
// TIFF through libtiff (opened on first use, tiff_library.cpp), read as grey.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "image_formats.h"
#include "tiff_library.h"

namespace imageio {

namespace {

// Grey, grey and alpha, RGB, RGBA (or CMYK); a strip or tile no larger than
// the largest image the reader takes at four 16-bit samples a pixel.
constexpr uint16_t kMaxTiffSamples = 4;
constexpr uint64_t kMaxTiffUnit = static_cast<uint64_t>(kMaxPixels) * 8;

struct TiffSource {
    const uint8_t* data;
    size_t size;
    toff_t pos;
};

tsize_t TiffRead(thandle_t h, tdata_t buf, tsize_t size) {
    auto* s = static_cast<TiffSource*>(h);
    if (size < 0 || s->pos > s->size) return 0;
    size_t n = static_cast<size_t>(size);
    if (n > s->size - s->pos) n = s->size - static_cast<size_t>(s->pos);
    std::memcpy(buf, s->data + s->pos, n);
    s->pos += n;
    return static_cast<tsize_t>(n);
}
tsize_t TiffWrite(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<TiffSource*>(h);
    toff_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->size : 0;
    s->pos = base + off;
    return s->pos;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffSource*>(h)->size; }
int TiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void TiffUnmap(thandle_t, tdata_t, toff_t) {}

}  // namespace

bool DecodeTiff(const uint8_t* d, size_t n, GreyImage& image, std::string& error) {
    const TiffFunctions* t = Tiff(error);
    if (!t) return false;
    t->SetErrorHandler(nullptr);
    t->SetWarningHandler(nullptr);
    TiffSource src{d, n, 0};
    TIFF* tif = t->ClientOpen("memory", "rm", &src, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                               TiffUnmap);
    if (!tif) {
        error = "malformed TIFF";
        return false;
    }
    uint32_t w = 0, h = 0;
    t->GetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    t->GetField(tif, TIFFTAG_IMAGELENGTH, &h);
    if (!SizeAcceptable(w, h, error)) {
        t->Close(tif);
        return false;
    }
    // libtiff sizes its buffer for one strip or tile from the declared layout,
    // whatever the file holds: refuse sample counts and depths that no grey
    // or colour image has, and units beyond what the largest image needs.
    uint16_t samples = 1, bits = 1;
    t->GetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    t->GetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    const uint64_t unit = t->IsTiled(tif) ? t->TileSize64(tif) : t->StripSize64(tif);
    if (samples < 1 || samples > kMaxTiffSamples || bits < 1 || bits > 16 || unit == 0 || unit > kMaxTiffUnit) {
        t->Close(tif);
        error = "unsupported TIFF layout (" + std::to_string(samples) + " samples of " + std::to_string(bits) +
                " bits, " + std::to_string(unit) + "-byte strips or tiles)";
        return false;
    }
    std::vector<uint32_t> rgba(static_cast<size_t>(w) * h);
    if (!t->ReadRGBAImageOriented(tif, w, h, rgba.data(), ORIENTATION_TOPLEFT, 0)) {
        t->Close(tif);
        error = "unreadable TIFF data";
        return false;
    }
    t->Close(tif);
    image.width = static_cast<int32_t>(w);
    image.height = static_cast<int32_t>(h);
    image.pixels.resize(rgba.size());
    for (size_t i = 0; i < rgba.size(); ++i) {
        const uint32_t p = rgba[i];
        const uint32_t r = TIFFGetR(p), g = TIFFGetG(p), b = TIFFGetB(p);
        image.pixels[i] = static_cast<uint8_t>(r == g && g == b ? r : (r * 299 + g * 587 + b * 114 + 500) / 1000);
    }
    return true;
}

}  // namespace imageio
