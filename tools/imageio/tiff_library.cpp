// SPDX-License-Identifier: Apache-2.0
#include "tiff_library.h"

#if defined(QUORVANE_TIFF_SONAME)
#include <dlfcn.h>
#endif

namespace imageio {

namespace {

struct Loaded {
    TiffFunctions functions{};
    bool ok = false;
    std::string error;
};

#if defined(QUORVANE_TIFF_SONAME)

// Looks name up in library into f; false (with the reason) when it is missing.
template <typename F>
bool Find(void* library, const char* name, F& f, std::string& error) {
    f = reinterpret_cast<F>(dlsym(library, name));
    if (!f) error = std::string("TIFF images need ") + QUORVANE_TIFF_SONAME + ", which lacks " + name;
    return f != nullptr;
}

Loaded Load() {
    Loaded l;
    // Never closed: the library stays for the rest of the process.
    void* library = dlopen(QUORVANE_TIFF_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        l.error = std::string("TIFF images need ") + QUORVANE_TIFF_SONAME + " (" + (why ? why : "not found") +
                  "; on Debian it is in the package libtiff6)";
        return l;
    }
    TiffFunctions& t = l.functions;
    l.ok = Find(library, "TIFFSetErrorHandler", t.SetErrorHandler, l.error) &&
           Find(library, "TIFFSetWarningHandler", t.SetWarningHandler, l.error) &&
           Find(library, "TIFFClientOpen", t.ClientOpen, l.error) && Find(library, "TIFFClose", t.Close, l.error) &&
           Find(library, "TIFFGetField", t.GetField, l.error) &&
           Find(library, "TIFFGetFieldDefaulted", t.GetFieldDefaulted, l.error) &&
           Find(library, "TIFFIsTiled", t.IsTiled, l.error) && Find(library, "TIFFTileSize64", t.TileSize64, l.error) &&
           Find(library, "TIFFStripSize64", t.StripSize64, l.error) &&
           Find(library, "TIFFReadRGBAImageOriented", t.ReadRGBAImageOriented, l.error);
    return l;
}

#else

Loaded Load() {
    Loaded l;
    l.functions = {::TIFFSetErrorHandler, ::TIFFSetWarningHandler, ::TIFFClientOpen, ::TIFFClose,
                   ::TIFFGetField,        ::TIFFGetFieldDefaulted, ::TIFFIsTiled,    ::TIFFTileSize64,
                   ::TIFFStripSize64,     ::TIFFReadRGBAImageOriented};
    l.ok = true;
    return l;
}

#endif

}  // namespace

const TiffFunctions* Tiff(std::string& error) {
    static const Loaded loaded = Load();
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.functions;
}

}  // namespace imageio
