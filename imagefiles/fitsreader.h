#pragma once
// Reads one FITS file into planeRed and the image metadata.
#include <string>

#include "host/clocks.h"
#include "host/prompts.h"
#include "imagefiles/fitspixels.h"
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

// Where the pixels of a file are, for reading them later, on any thread.
struct FitsPixelSource {
    std::string path;
    FitsDataLayout layout;
};

// readFitsFile without the pixels: the header, the metadata, the size and
// the messages are the same, and on success planeRed is left alone and
// source says where the pixels are.
bool readFitsHeader(imagefiles::WorkingImage& image, const std::string& path,
                    host::Prompts& prompts, const host::Clocks& clocks, FitsPixelSource& source);

// Image rows firstRow .. firstRow + rows - 1 of that file into rows x width
// elements at to; false when the file can no longer be read or has become
// too short. Touches nothing but to.
bool readFitsPixelRows(const FitsPixelSource& source, int firstRow, int rows, std::int32_t* to);

}  // namespace nj::imagefiles
