#pragma once
// The dark frame and flat field kept beside the working image. The dark
// pixels themselves live in WorkingImage (darkRed, darkGreen, darkBlue); the
// flat is always one plane and lives here.
#include <cstddef>
#include <string>
#include <vector>

#include "imagefiles/workingimage.h"

namespace nj::calibration {

struct CalibrationState {
    // Dark frame. darkForDisplay and darkForSaving are both false whenever
    // darkPresent is false; the menu never turns both on at once.
    bool darkPresent = false;
    int darkWidth = 0;
    int darkHeight = 0;
    bool darkColour = false;  // colourImages was on when the dark was defined
    bool darkForDisplay = false;
    bool darkForSaving = false;
    // The file (or colour set) the dark was loaded from; empty when it was
    // taken from the image. Batches never write over it.
    std::string darkFile;

    // Flat field: one plane, divided into every image plane.
    imagefiles::Plane flatPlane;
    int flatWidth = 0;
    int flatHeight = 0;
    double flatMean = 0;
    bool flatPresent = false;
    bool flatEnabled = false;  // apply the flat to each captured image
    std::string flatFile;      // the file the flat was loaded from, as darkFile

    std::size_t darkPixelCount() const {
        return static_cast<std::size_t>(darkWidth) * static_cast<std::size_t>(darkHeight);
    }
    std::size_t flatPixelCount() const {
        return static_cast<std::size_t>(flatWidth) * static_cast<std::size_t>(flatHeight);
    }
};

// The files of the dark and flat in use, which no output may replace.
std::vector<std::string> calibrationFilesInUse(const CalibrationState& state);

// Forgets the dark when the image geometry or its meaning changes under it.
// The planes stay allocated until the next dark replaces them.
void discardDark(CalibrationState& state);

// The planes hold a whole image of imageWidth x imageHeight (all three in
// colour mode); false after a failed load or before anything was captured.
bool holdsPicture(const imagefiles::WorkingImage& image);

}  // namespace nj::calibration
