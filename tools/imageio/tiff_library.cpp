// SPDX-License-Identifier: Apache-2.0
#include "tiff_library.h"

#if defined(QUORVANE_TIFF_SONAME)
#include "on_demand_library.h"
#endif

namespace imageio {

namespace {

// Supplies the libtiff functions DecodeTiff calls, from a library opened at run time or from the
// linked one, as the build chooses. Load fills a Loaded, and Tiff keeps it in a static for the
// process, returning its table or its error.
struct Loaded {
    TiffFunctions functions{};
    bool ok = false;
    std::string error;
};

#if defined(QUORVANE_TIFF_SONAME)

Loaded Load() {
    Loaded l;
    ondemand::OnDemandLibrary library(QUORVANE_TIFF_SONAME, "TIFF images", "libtiff6");
    TiffFunctions& t = l.functions;
    // Stops at the first missing function, which leaves the later fields null; Tiff hands out the
    // table only when ok is true.
    l.ok = library.Find("TIFFSetErrorHandler", t.SetErrorHandler) &&
           library.Find("TIFFSetWarningHandler", t.SetWarningHandler) &&
           library.Find("TIFFClientOpen", t.ClientOpen) && library.Find("TIFFClose", t.Close) &&
           library.Find("TIFFGetField", t.GetField) &&
           library.Find("TIFFGetFieldDefaulted", t.GetFieldDefaulted) &&
           library.Find("TIFFIsTiled", t.IsTiled) && library.Find("TIFFTileSize64", t.TileSize64) &&
           library.Find("TIFFStripSize64", t.StripSize64) &&
           library.Find("TIFFReadRGBAImageOriented", t.ReadRGBAImageOriented);
    if (!l.ok) l.error = library.Error();
    return l;
}

#else

Loaded Load() {
    Loaded l;
    // Positional, in the field order of TiffFunctions: TIFFTileSize64 and TIFFStripSize64 share a
    // type, so swapping them would still compile.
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
