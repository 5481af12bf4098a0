#include "image_io.h"


#include <csetjmp>
#include <cstring>
#include <new>

#include "file_io.h"
#include "png_library.h"
#include "tiff_library.h"

namespace imageio {

namespace {

bool SizeAcceptable(int64_t w, int64_t h, std::string& error) {
    if (w <= 0 || h <= 0) {
        error = "empty image";
        return false;
    }
    if (w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) {
        error = "image too large (" + std::to_string(w) + " x " + std::to_string(h) + ")";
        return false;
    }
    return true;
}

// ---- PGM -------------------------------------------------------------------

bool SkipSpaceAndComments(const uint8_t* d, size_t n, size_t& i) {
    while (i < n) {
        if (d[i] == '#') {
            while (i < n && d[i] != '\n') ++i;
        } else if (d[i] == ' ' || d[i] == '\t' || d[i] == '\r' || d[i] == '\n') {
            ++i;
        } else {
            return true;
        }
    }
    return false;
}

bool ReadNumber(const uint8_t* d, size_t n, size_t& i, int64_t& value) {
    if (!SkipSpaceAndComments(d, n, i) || d[i] < '0' || d[i] > '9') return false;
    value = 0;
    while (i < n && d[i] >= '0' && d[i] <= '9') {
        value = value * 10 + (d[i] - '0');
        if (value > (1LL << 31)) return false;
        ++i;
    }
    return true;
}

bool DecodePgm(const uint8_t* d, size_t n, GreyImage& image, std::string& error) {
    size_t i = 2;
    int64_t w, h, maxval;
    if (!ReadNumber(d, n, i, w) || !ReadNumber(d, n, i, h) || !ReadNumber(d, n, i, maxval)) {
        error = "malformed PGM header";
        return false;
    }
    if (maxval < 1 || maxval > 65535) {
        error = "malformed PGM header: bad maxval " + std::to_string(maxval) + " (1 to 255 taken)";
        return false;
    }
    if (maxval > 255) {
        error = "PGM with more than 8 bits a pixel is not supported";
        return false;
    }
    if (!SizeAcceptable(w, h, error)) return false;
    if (i >= n) {
        error = "truncated PGM";
        return false;
    }
    ++i;  // the single whitespace byte after maxval
    const size_t count = static_cast<size_t>(w * h);
    if (n - i < count) {
        error = "truncated PGM: " + std::to_string(n - i) + " of " + std::to_string(count) + " pixel bytes";
        return false;
    }
    image.width = static_cast<int32_t>(w);
    image.height = static_cast<int32_t>(h);
    image.pixels.assign(d + i, d + i + count);
    if (maxval != 255)
        for (uint8_t& p : image.pixels)
            p = static_cast<uint8_t>(p > maxval ? 255 : (p * 255 + maxval / 2) / maxval);
    return true;
}

// ---- PNG -------------------------------------------------------------------
//
// libpng reports errors by png_error, which here ends in a longjmp back to the
// setjmp of the function that drives it. Whatever such a jump can leave
// half-made (the pixel vector, the row pointers, the message) lives in a
// state object owned by the caller of that function, never in its own frame:
// locals changed after setjmp are indeterminate after the jump, and a jump
// over a destructor would skip it.

// The libpng functions; every use follows a successful Png() in DecodePng or
// EncodePngRows (the callbacks run inside their calls).
const PngFunctions& P() {
    std::string unused;
    return *Png(unused);
}

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void PngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* src = static_cast<PngSource*>(P().get_io_ptr(png));
    if (src->size - src->pos < length) P().error(png, "truncated PNG");
    std::memcpy(out, src->data + src->pos, length);
    src->pos += length;
}

void PngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(P().get_error_ptr(png));
    try {
        *error = message;
    } catch (...) {
        // No room for the message: the caller's fallback text is used.
    }
    P().longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

struct PngDecodeState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngSource source{nullptr, 0, 0};
    GreyImage image;
    std::vector<png_bytep> rows;
    std::string sizeError;
    std::string error;
};

// Reads the image of state.png into state.image; false when libpng stopped
// with png_error (the message in state.error).
bool RunPngDecode(PngDecodeState& state) {
    png_structp png = state.png;
    png_infop info = state.info;
    if (setjmp(*P().set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf)))) return false;
    P().set_read_fn(png, &state.source, PngRead);
    P().set_user_limits(png, kMaxSide, kMaxSide);
    P().read_info(png, info);
    const png_uint_32 w = P().get_image_width(png, info);
    const png_uint_32 h = P().get_image_height(png, info);
    if (!SizeAcceptable(w, h, state.sizeError)) P().error(png, state.sizeError.c_str());
    const int colour = P().get_color_type(png, info);
    if (P().get_bit_depth(png, info) == 16) P().set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_PALETTE) P().set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && P().get_bit_depth(png, info) < 8) P().set_expand_gray_1_2_4_to_8(png);
    if (colour & PNG_COLOR_MASK_ALPHA) P().set_strip_alpha(png);
    if (P().get_valid(png, info, PNG_INFO_tRNS)) P().set_strip_alpha(png);
    if (colour == PNG_COLOR_TYPE_RGB || colour == PNG_COLOR_TYPE_RGB_ALPHA || colour == PNG_COLOR_TYPE_PALETTE)
        P().set_rgb_to_gray_fixed(png, 1, -1, -1);
    P().set_interlace_handling(png);
    P().read_update_info(png, info);
    if (P().get_rowbytes(png, info) != w) P().error(png, "unsupported PNG pixel format");
    state.image.width = static_cast<int32_t>(w);
    state.image.height = static_cast<int32_t>(h);
    state.image.pixels.resize(static_cast<size_t>(w) * h);
    state.rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) state.rows[y] = state.image.pixels.data() + static_cast<size_t>(y) * w;
    P().read_image(png, state.rows.data());
    return true;
}

bool DecodePng(const uint8_t* d, size_t n, GreyImage& image, std::string& error) {
    if (!Png(error)) return false;
    PngDecodeState state;
    state.source = {d, n, 0};
    state.png = P().create_read_struct(PNG_LIBPNG_VER_STRING, &state.error, PngError, PngWarning);
    if (state.png) state.info = P().create_info_struct(state.png);
    if (!state.png || !state.info) {
        P().destroy_read_struct(&state.png, state.info ? &state.info : nullptr, nullptr);
        error = "out of memory";
        return false;
    }
    bool ok = false;
    try {
        ok = RunPngDecode(state);
    } catch (const std::bad_alloc&) {
        state.error = "out of memory";
    }
    P().destroy_read_struct(&state.png, &state.info, nullptr);
    if (!ok) {
        error = state.error.empty() ? "malformed PNG" : state.error;
        return false;
    }
    image = std::move(state.image);
    return true;
}

struct PngEncodeState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> bytes;
    std::string error;
};

void PngWriteToMemory(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngEncodeState*>(P().get_io_ptr(png));
    bool full = false;
    try {
        state->bytes.insert(state->bytes.end(), data, data + length);
    } catch (...) {
        full = true;
    }
    if (full) P().error(png, "out of memory");
}

void PngFlush(png_structp) {}

// Encodes the rows into state.bytes; false when libpng stopped with png_error.
bool RunPngEncode(PngEncodeState& state, int32_t w, int32_t h, int colourType, int channels,
                  const uint8_t* pixels) {
    png_structp png = state.png;
    png_infop info = state.info;
    if (setjmp(*P().set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf)))) return false;
    P().set_write_fn(png, &state, PngWriteToMemory, PngFlush);
    P().set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    P().write_info(png, info);
    for (int32_t y = 0; y < h; ++y)
        P().write_row(png, pixels + static_cast<size_t>(y) * static_cast<size_t>(w) * static_cast<size_t>(channels));
    P().write_end(png, nullptr);
    return true;
}

bool EncodePngRows(int32_t w, int32_t h, int colourType, int channels, const uint8_t* pixels,
                   std::vector<uint8_t>& out, std::string& error) {
    if (!Png(error)) return false;
    PngEncodeState state;
    state.png = P().create_write_struct(PNG_LIBPNG_VER_STRING, &state.error, PngError, PngWarning);
    if (state.png) state.info = P().create_info_struct(state.png);
    if (!state.png || !state.info) {
        P().destroy_write_struct(&state.png, state.info ? &state.info : nullptr);
        error = "out of memory";
        return false;
    }
    bool ok = false;
    try {
        ok = RunPngEncode(state, w, h, colourType, channels, pixels);
    } catch (const std::bad_alloc&) {
        state.error = "out of memory";
    }
    P().destroy_write_struct(&state.png, &state.info);
    if (!ok) {
        error = state.error.empty() ? "cannot encode PNG" : state.error;
        return false;
    }
    out = std::move(state.bytes);
    return true;
}

// ---- TIFF ------------------------------------------------------------------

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

}  // namespace

bool DecodeGrey(const uint8_t* data, size_t size, GreyImage& image, std::string& error) {
    error.clear();
    if (size >= 2 && data[0] == 'P' && data[1] == '5') return DecodePgm(data, size, image, error);
    static constexpr uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) return DecodePng(data, size, image, error);
    if (size >= 4 && ((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
                      (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42)))
        return DecodeTiff(data, size, image, error);
    error = "not a binary PGM, PNG or TIFF image";
    return false;
}

bool ReadGrey(const std::string& path, GreyImage& image, std::string& error) {
    std::vector<uint8_t> bytes;
    switch (fileio::ReadWhole(path, kMaxFileBytes, bytes, error)) {
        case fileio::ReadStatus::kRead: return DecodeGrey(bytes.data(), bytes.size(), image, error);
        case fileio::ReadStatus::kTooLarge: error = TooLargeForAnImage(error); return false;
        case fileio::ReadStatus::kFailed: break;
    }
    return false;
}

std::string TooLargeForAnImage(const std::string& sizeText) {
    return sizeText + ", more than any image file the readers take";
}

std::vector<uint8_t> EncodePgm(const GreyImage& image) {
    const std::string header = "P5\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), image.pixels.begin(), image.pixels.end());
    return bytes;
}

bool EncodePng(const GreyImage& image, std::vector<uint8_t>& out, std::string& error) {
    return EncodePngRows(image.width, image.height, PNG_COLOR_TYPE_GRAY, 1, image.pixels.data(), out, error);
}

bool EncodePng(const RgbImage& image, std::vector<uint8_t>& out, std::string& error) {
    return EncodePngRows(image.width, image.height, PNG_COLOR_TYPE_RGB, 3, image.pixels.data(), out, error);
}

bool WritePgm(const std::string& path, const GreyImage& image, std::string& error) {
    const std::vector<uint8_t> bytes = EncodePgm(image);
    return fileio::WriteAtomically(path, bytes.data(), bytes.size(), error);
}

bool WritePng(const std::string& path, const GreyImage& image, std::string& error) {
    std::vector<uint8_t> bytes;
    return EncodePng(image, bytes, error) && fileio::WriteAtomically(path, bytes.data(), bytes.size(), error);
}

bool WritePng(const std::string& path, const RgbImage& image, std::string& error) {
    std::vector<uint8_t> bytes;
    return EncodePng(image, bytes, error) && fileio::WriteAtomically(path, bytes.data(), bytes.size(), error);
}

}  // namespace imageio
