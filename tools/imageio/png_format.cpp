// SPDX-License-Identifier: Apache-2.0
// PNG through libpng (opened on first use, png_library.cpp): read as grey,
// written grey or RGB into memory.
#include <csetjmp>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "image_formats.h"
#include "png_library.h"

namespace imageio {

namespace {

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

}  // namespace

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

bool EncodePng(const GreyImage& image, std::vector<uint8_t>& out, std::string& error) {
    return EncodePngRows(image.width, image.height, PNG_COLOR_TYPE_GRAY, 1, image.pixels.data(), out, error);
}

bool EncodePng(const RgbImage& image, std::vector<uint8_t>& out, std::string& error) {
    return EncodePngRows(image.width, image.height, PNG_COLOR_TYPE_RGB, 3, image.pixels.data(), out, error);
}

}  // namespace imageio
