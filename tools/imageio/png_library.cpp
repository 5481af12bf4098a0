// SPDX-License-Identifier: Apache-2.0
#include "png_library.h"

#if defined(QUORVANE_PNG_SONAME)
#include "on_demand_library.h"
#endif

namespace imageio {

namespace {

// Supplies the table of libpng functions through which the PNG code makes its calls. Depending on
// the build, one of two Load versions fills a Loaded, either by looking symbols up in a library
// opened at run time or by taking the linked addresses. Png runs Load on its first call, keeps the
// result in a static and hands out a pointer to the table or the stored reason.
struct Loaded {
    PngFunctions functions{};
    bool ok = false;
    std::string error;
};

#if defined(QUORVANE_PNG_SONAME)

// The library object ends with this function, but its handle is never closed, so the addresses
// copied into functions stay valid.
Loaded Load() {
    Loaded l;
    ondemand::OnDemandLibrary library(QUORVANE_PNG_SONAME, "PNG images", "libpng16-16");
    PngFunctions& p = l.functions;
// Builds symbol and field from one name: read_info looks up "png_read_info" and stores it in
// p.read_info, cast to that field's type.
#define QUORVANE_PNG_FIND(name) library.Find("png_" #name, p.name)
    // The chain stops at the first failed lookup, so Error() names that function, or tells why the
    // library did not open. A field added to PngFunctions must be added here too, or it stays null
    // while ok is true.
    l.ok = QUORVANE_PNG_FIND(create_read_struct) && QUORVANE_PNG_FIND(create_write_struct) &&
           QUORVANE_PNG_FIND(create_info_struct) && QUORVANE_PNG_FIND(destroy_read_struct) &&
           QUORVANE_PNG_FIND(destroy_write_struct) && QUORVANE_PNG_FIND(error) && QUORVANE_PNG_FIND(longjmp) &&
           QUORVANE_PNG_FIND(set_longjmp_fn) && QUORVANE_PNG_FIND(get_error_ptr) && QUORVANE_PNG_FIND(get_io_ptr) &&
           QUORVANE_PNG_FIND(set_read_fn) && QUORVANE_PNG_FIND(set_write_fn) && QUORVANE_PNG_FIND(set_user_limits) &&
           QUORVANE_PNG_FIND(read_info) && QUORVANE_PNG_FIND(get_image_width) &&
           QUORVANE_PNG_FIND(get_image_height) && QUORVANE_PNG_FIND(get_color_type) &&
           QUORVANE_PNG_FIND(get_bit_depth) && QUORVANE_PNG_FIND(get_valid) && QUORVANE_PNG_FIND(get_rowbytes) &&
           QUORVANE_PNG_FIND(set_strip_16) && QUORVANE_PNG_FIND(set_palette_to_rgb) &&
           QUORVANE_PNG_FIND(set_expand_gray_1_2_4_to_8) && QUORVANE_PNG_FIND(set_strip_alpha) &&
           QUORVANE_PNG_FIND(set_rgb_to_gray_fixed) && QUORVANE_PNG_FIND(set_interlace_handling) &&
           QUORVANE_PNG_FIND(read_update_info) && QUORVANE_PNG_FIND(read_image) && QUORVANE_PNG_FIND(set_IHDR) &&
           QUORVANE_PNG_FIND(write_info) && QUORVANE_PNG_FIND(write_row) && QUORVANE_PNG_FIND(write_end);
#undef QUORVANE_PNG_FIND
    if (!l.ok) l.error = library.Error();
    return l;
}

#else

Loaded Load() {
    Loaded l;
    // Filled by position, so the order must match the fields of PngFunctions. Neighbours of the
    // same type, such as get_image_width and get_image_height, would swap without a compile error.
    l.functions = {::png_create_read_struct,
                   ::png_create_write_struct,
                   ::png_create_info_struct,
                   ::png_destroy_read_struct,
                   ::png_destroy_write_struct,
                   ::png_error,
                   ::png_longjmp,
                   ::png_set_longjmp_fn,
                   ::png_get_error_ptr,
                   ::png_get_io_ptr,
                   ::png_set_read_fn,
                   ::png_set_write_fn,
                   ::png_set_user_limits,
                   ::png_read_info,
                   ::png_get_image_width,
                   ::png_get_image_height,
                   ::png_get_color_type,
                   ::png_get_bit_depth,
                   ::png_get_valid,
                   ::png_get_rowbytes,
                   ::png_set_strip_16,
                   ::png_set_palette_to_rgb,
                   ::png_set_expand_gray_1_2_4_to_8,
                   ::png_set_strip_alpha,
                   ::png_set_rgb_to_gray_fixed,
                   ::png_set_interlace_handling,
                   ::png_read_update_info,
                   ::png_read_image,
                   ::png_set_IHDR,
                   ::png_write_info,
                   ::png_write_row,
                   ::png_write_end};
    l.ok = true;
    return l;
}

#endif

}  // namespace

const PngFunctions* Png(std::string& error) {
    // Initialised once even when several threads arrive together. A failure is kept as well: later
    // calls return the same reason without trying to open the library again.
    static const Loaded loaded = Load();
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.functions;
}

}  // namespace imageio
