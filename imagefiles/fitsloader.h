#pragma once
// Loads an image from one FITS file, or from the three files of a colour
// set when colourImages is on.
#include <array>
#include <string>

#include "host/clocks.h"
#include "host/prompts.h"
#include "imagefiles/fitsreader.h"
#include "imagefiles/workingimage.h"

namespace nj::imagefiles {

// "%s" is the path.
inline constexpr const char* notColourSetText =
    "The file [%s] does not seem to be part of a colour set.\nColour mode has been reset to "
    "monchrome.\nRestore colour mode before proceeding if you need it.";

// Sets imageValid after a successful load and clears it after a failed one.
// In colour mode any member of a set can be named; the metadata are those of
// the "(red)" file.
bool loadFitsImage(imagefiles::WorkingImage& image, const std::string& path, host::Prompts& prompts,
                   const host::Clocks& clocks);

// loadFitsImage without the pixels: the same headers are read, with the
// same messages and metadata, and the planes are left alone. sources says
// where the pixels of each channel are (red only, in monochrome work).
bool loadFitsHeaders(imagefiles::WorkingImage& image, const std::string& path,
                     host::Prompts& prompts, const host::Clocks& clocks,
                     std::array<FitsPixelSource, 3>& sources);

}  // namespace nj::imagefiles
