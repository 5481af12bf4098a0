// SPDX-License-Identifier: Apache-2.0
// libtiff for the TIFF reader, loaded when the first TIFF file is read.
//
// libtiff brings its codecs with it (webp, zstd, lzma, Lerc, jbig, jpeg,
// deflate): linked into a program, all of them are loaded and relocated at
// every start, whether it reads a TIFF file or not. Built with
// QUORVANE_TIFF_SONAME, the reader opens that library with dlopen on first
// use instead and looks up the few functions it calls; without, they are
// the linked ones.
#pragma once

#include <tiffio.h>

#include <string>

namespace imageio {

struct TiffFunctions {
    decltype(&::TIFFSetErrorHandler) SetErrorHandler;
    decltype(&::TIFFSetWarningHandler) SetWarningHandler;
    decltype(&::TIFFClientOpen) ClientOpen;
    decltype(&::TIFFClose) Close;
    decltype(&::TIFFGetField) GetField;
    decltype(&::TIFFGetFieldDefaulted) GetFieldDefaulted;
    decltype(&::TIFFIsTiled) IsTiled;
    decltype(&::TIFFTileSize64) TileSize64;
    decltype(&::TIFFStripSize64) StripSize64;
    decltype(&::TIFFReadRGBAImageOriented) ReadRGBAImageOriented;
};

// The functions, or null with the reason in error ("TIFF images need
// libtiff.so.6: ..."). Loaded once a process; safe from several threads.
const TiffFunctions* Tiff(std::string& error);

}  // namespace imageio
