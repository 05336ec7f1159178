#pragma once
// Saving a result of the video and sharpness tools as FITS: a result never
// replaces a file that is already there (nor, therefore, one it was made from).
#include <string>

#include "host/host.h"
#include "imagefiles/workingimage.h"

namespace nj::stacking {

inline constexpr const char* fileExistsLine = "Not saved, the file already exists: ";
// "%s" is the file name.
inline constexpr const char* fileExistsText = "%s already exists and was not replaced";

// The file, or in colour work one of its colour set, that is already there.
std::string existingOutput(const std::string& path, bool colourImages);

// Writes the image (a colour set in colour work) when none of its files
// exist yet; otherwise logs the refusal (and shows it when tell is set).
bool saveNewFits(const imagefiles::WorkingImage& image, const std::string& path, int framesPerImage,
                 host::Host& host, bool tell = true);

// The save-file dialog of a FITS result, then saveNewFits. False when
// cancelled or not written.
bool offerNewFits(const imagefiles::WorkingImage& image, const std::string& title,
                  const std::string& imageDirectory, int framesPerImage, host::Host& host);

}  // namespace nj::stacking
