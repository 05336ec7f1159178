/*
 * Builds the flat plane and its mean from the current image or a file, and divides images by it.
 * makeFlat fills the plane, size, mean and flatPresent together, and applyFlat later relies on
 * them agreeing. The two public builders differ in where the picture comes from and in what they
 * record as flatFile.
 */
#include "calibration/flatfield.h"

#include <algorithm>

#include "calibration/calibrationkernels.h"
#include "calibration/darkframe.h"
#include "imagefiles/fitsreader.h"

namespace nj::calibration {

namespace {

bool makeFlat(const imagefiles::WorkingImage& image, CalibrationState& state, int channels) {
    const std::size_t n = image.pixelCount();
    // The old flat is given up if this fails, so both flags are cleared and applyFlat then stops
    // at its first check.
    if (!imagefiles::reallocate(state.flatPlane, n)) {
        state.flatPresent = false;
        state.flatEnabled = false;
        return false;
    }
    std::int32_t* flat = state.flatPlane.data();
    const std::int32_t* red = image.planeRed.data();
    if (channels == 1) {
        std::copy_n(red, n, flat);
    } else {
        // Summed wide so that three bright planes cannot overflow into nonsense.
        const std::int32_t* green = image.planeGreen.data();
        const std::int32_t* blue = image.planeBlue.data();
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t sum = std::int64_t{red[i]} + green[i] + blue[i];
            flat[i] = truncateToPixel(static_cast<double>(sum));
        }
    }
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += flat[i];
    state.flatWidth = image.imageWidth;
    state.flatHeight = image.imageHeight;
    // n must be above 0, or this would be 0 / 0. Values of 100, 200, 300 and 400 give a mean of
    // 250.
    state.flatMean = sum / static_cast<double>(n);
    state.flatPresent = true;
    return true;
}

}  // namespace

bool useImageAsFlat(const imagefiles::WorkingImage& image, CalibrationState& state,
                    host::StatusLogSink& log) {
    if (!holdsPicture(image)) return false;
    if (!makeFlat(image, state, image.channelCount())) return false;
    state.flatFile.clear();
    log.statusLog(flatSetLine);
    return true;
}

bool loadFlatFile(imagefiles::WorkingImage& image, CalibrationState& state, const std::string& path,
                  host::Host& host) {
    if (!imagefiles::readFitsFile(image, path, host, host)) return false;
    // In colour mode only planeRed was replaced; green and blue of another
    // size no longer make an image with it.
    if (image.colourImages && !holdsPicture(image)) image.meta.imageValid = false;
    // Only planeRed matters from here, so the flat can be made even if the image was just marked
    // invalid. An n of 0 must not reach the mean in makeFlat.
    const std::size_t n = image.pixelCount();
    if (n == 0 || image.planeRed.size() < n) return false;
    if (!makeFlat(image, state, 1)) return false;
    state.flatFile = path;
    host.fitWindowToImage(image.imageWidth, image.imageHeight);
    return true;
}

bool applyFlat(imagefiles::WorkingImage& image, const CalibrationState& state,
               host::Prompts& prompts) {
    if (!state.flatPresent) {
        prompts.message(noFlatText);
        return false;
    }
    if (!image.meta.imageValid || !holdsPicture(image)) {
        prompts.message(noImageText);
        return false;
    }
    if (state.flatWidth != image.imageWidth || state.flatHeight != image.imageHeight ||
        state.flatPlane.size() < image.pixelCount()) {
        prompts.message(flatSizeText);
        return false;
    }
    const std::size_t n = image.pixelCount();
    // The same plane and mean serve each channel. The size check above ensures that n flat values
    // can be read.
    for (int c = 0; c < image.channelCount(); ++c)
        applyFlatPlane(image.plane(c).data(), state.flatPlane.data(), state.flatMean, n);
    return true;
}

}  // namespace nj::calibration
