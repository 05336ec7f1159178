#pragma once
// Reads one FITS file into planeRed and the image metadata.
#include <string>

#include "host/clocks.h"
#include "host/prompts.h"
#include "imagefiles/workingimage.h"

namespace nj::imagefiles {

// "%s" is the path.
inline constexpr const char* missingFileText =
    "You have attempted to load a non existent file [%s].\nCheck your method or script.";
// "%d" is one of the FitsStatus codes.
inline constexpr const char* readErrorText = "Error reading fits file - error %d";

// Replaces planeRed, imageWidth, imageHeight and the metadata read from the
// header. On failure imageValid is off and planeRed is empty (except for a
// missing file, which leaves the planes alone); the size is only changed by
// a successful read. Does not set imageValid on success: loadFitsImage does.
bool readFitsFile(imagefiles::WorkingImage& image, const std::string& path, host::Prompts& prompts,
                  const host::Clocks& clocks);

}  // namespace nj::imagefiles
