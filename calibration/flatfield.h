#pragma once
// The flat field: one plane, normalised to its own mean and divided into
// every image plane.
#include <string>

#include "calibration/calibrationstate.h"
#include "host/host.h"
#include "imagefiles/workingimage.h"

namespace nj::calibration {

inline constexpr const char* noFlatText = "There is no flat field defined";
inline constexpr const char* flatSizeText =
    "The dimensions of the image do not match the dimensions of the flat field";
inline constexpr const char* flatSetLine = "Flat defined as current image";

// The flat becomes planeRed (plus planeGreen and planeBlue in colour mode,
// summed pixel by pixel) with its mean; logs flatSetLine. False (nothing
// changed) when the image holds no picture or memory runs out.
bool useImageAsFlat(const imagefiles::WorkingImage& image, CalibrationState& state,
                    host::StatusLogSink& log);

// Reads one FITS file (never a colour set) into planeRed, which becomes the
// flat, and fits the window to it. A failed read leaves the flat as it was.
bool loadFlatFile(imagefiles::WorkingImage& image, CalibrationState& state, const std::string& path,
                  host::Host& host);

// Divides the image planes by the flat normalised to its mean, after the
// checks, each of which shows its message and leaves the image unchanged.
bool applyFlat(imagefiles::WorkingImage& image, const CalibrationState& state,
               host::Prompts& prompts);

}  // namespace nj::calibration
