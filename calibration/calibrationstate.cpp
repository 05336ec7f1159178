/*
 * Small checks on the calibration state: one drops the dark, one collects the source paths for the
 * overwrite guard of the batches, and one tests that the image planes can be indexed over the
 * whole picture.
 */
#include "calibration/calibrationstate.h"

namespace nj::calibration {

void discardDark(CalibrationState& state) {
    state.darkPresent = false;
    state.darkForDisplay = false;
    state.darkForSaving = false;
    state.darkFile.clear();
}

std::vector<std::string> calibrationFilesInUse(const CalibrationState& state) {
    std::vector<std::string> files;
    if (state.darkPresent && !state.darkFile.empty()) files.push_back(state.darkFile);
    if (state.flatPresent && !state.flatFile.empty()) files.push_back(state.flatFile);
    return files;
}

bool holdsPicture(const imagefiles::WorkingImage& image) {
    const std::size_t n = image.pixelCount();
    // Tested apart from the planes, since a pixel count of 0 would let empty planes through.
    if (image.imageWidth <= 0 || image.imageHeight <= 0) return false;
    for (int c = 0; c < image.channelCount(); ++c)
        if (image.plane(c).size() < n) return false;
    return true;
}

}  // namespace nj::calibration
