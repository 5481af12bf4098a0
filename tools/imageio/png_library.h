// SPDX-License-Identifier: Apache-2.0
// libpng for the PNG reader and writer, loaded when the first PNG is decoded
// or encoded.
//
// Each shared library a program links is loaded and relocated at every
// start; libpng with zlib costs about 0.13 ms, which commands that touch no
// PNG (match, version, a PGM or TIFF extraction) need not pay. Built with
// QUORVANE_PNG_SONAME the functions are looked up in that library, opened
// with dlopen on first use; without, they are the linked ones.
#pragma once

#include <png.h>

#include <string>

namespace imageio {

struct PngFunctions {
    decltype(&::png_create_read_struct) create_read_struct;
    decltype(&::png_create_write_struct) create_write_struct;
    decltype(&::png_create_info_struct) create_info_struct;
    decltype(&::png_destroy_read_struct) destroy_read_struct;
    decltype(&::png_destroy_write_struct) destroy_write_struct;
    decltype(&::png_error) error;
    decltype(&::png_longjmp) longjmp;
    decltype(&::png_set_longjmp_fn) set_longjmp_fn;
    decltype(&::png_get_error_ptr) get_error_ptr;
    decltype(&::png_get_io_ptr) get_io_ptr;
    decltype(&::png_set_read_fn) set_read_fn;
    decltype(&::png_set_write_fn) set_write_fn;
    decltype(&::png_set_user_limits) set_user_limits;
    decltype(&::png_read_info) read_info;
    decltype(&::png_get_image_width) get_image_width;
    decltype(&::png_get_image_height) get_image_height;
    decltype(&::png_get_color_type) get_color_type;
    decltype(&::png_get_bit_depth) get_bit_depth;
    decltype(&::png_get_valid) get_valid;
    decltype(&::png_get_rowbytes) get_rowbytes;
    decltype(&::png_set_strip_16) set_strip_16;
    decltype(&::png_set_palette_to_rgb) set_palette_to_rgb;
    decltype(&::png_set_expand_gray_1_2_4_to_8) set_expand_gray_1_2_4_to_8;
    decltype(&::png_set_strip_alpha) set_strip_alpha;
    decltype(&::png_set_rgb_to_gray_fixed) set_rgb_to_gray_fixed;
    decltype(&::png_set_interlace_handling) set_interlace_handling;
    decltype(&::png_read_update_info) read_update_info;
    decltype(&::png_read_image) read_image;
    decltype(&::png_set_IHDR) set_IHDR;
    decltype(&::png_write_info) write_info;
    decltype(&::png_write_row) write_row;
    decltype(&::png_write_end) write_end;
};

// The functions, or null with the reason in error. Loaded once a process;
// safe from several threads. After a first success the same pointer is
// returned every time.
const PngFunctions* Png(std::string& error);

}  // namespace imageio
