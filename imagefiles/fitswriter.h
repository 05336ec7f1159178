#pragma once
// The 32-bit FITS file and the save of the current image in it.
#include <cstdint>
#include <string>

#include "host/prompts.h"
#include "imagefiles/fitsfilewrite.h"
#include "imagefiles/fitsheadercards.h"
#include "imagefiles/workingimage.h"

namespace nj::imagefiles {

// Writes width x height sums with the full 32-bit header. Write errors are
// reported through prompts; a file that cannot be created is skipped quietly.
FitsWriteResult writeFits32(const std::int32_t* plane, int width, int height,
                            const std::string& path, const FitsHeaderInfo& info,
                            host::Prompts& prompts, int* errorNumber = nullptr);

struct FitsSaveOptions {
    int framesPerImage = 0;
    bool driftEnabled = false;     // write the drift planes at the drift size
    bool writeTwainTimes = false;  // see FitsHeaderInfo
};

FitsHeaderInfo fitsHeaderInfo(const imagefiles::WorkingImage& image,
                              const FitsSaveOptions& options);

// Just what saveFitsImage reads of the image (the planes it writes, their
// size, the metadata), for a save that runs on after the image has moved on.
imagefiles::WorkingImage fitsSaveCopy(const imagefiles::WorkingImage& image,
                                      const FitsSaveOptions& options);

// The first file of a save that was not written, and why.
struct FitsSaveFailure {
    FitsWriteResult result = FitsWriteResult::Written;
    int errorNumber = 0;  // errno
};

// Writes the current image: one file (monochrome) or the three files of a
// colour set, red, green, blue. True when every file was written; a plane
// smaller than its size says is not written. failure, when given, says what
// went wrong first.
bool saveFitsImage(const imagefiles::WorkingImage& image, const std::string& path,
                   const FitsSaveOptions& options, host::Prompts& prompts,
                   FitsSaveFailure* failure = nullptr);

}  // namespace nj::imagefiles
