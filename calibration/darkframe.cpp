/*
 * Makes a dark frame out of the working image and applies it. The pixels go into the dark planes
 * of WorkingImage while their size, colour mode and flags go into CalibrationState, so the two
 * must change together; copyImageToDark is where both are set. Scaling, offset and subtraction
 * then check the planes against the recorded size before handing raw pointers to the kernels,
 * which do no checks.
 */
#include "calibration/darkframe.h"

#include <algorithm>
#include <cmath>

#include "calibration/calibrationkernels.h"
#include "imagefiles/fitsloader.h"

namespace nj::calibration {

namespace {

imagefiles::Plane& darkPlane(imagefiles::WorkingImage& image, int channel) {
    return channel == imagefiles::red     ? image.darkRed
           : channel == imagefiles::green ? image.darkGreen
                                          : image.darkBlue;
}

const imagefiles::Plane& darkPlane(const imagefiles::WorkingImage& image, int channel) {
    return channel == imagefiles::red     ? image.darkRed
           : channel == imagefiles::green ? image.darkGreen
                                          : image.darkBlue;
}

// Follows the mode in which the dark was made, not the image's present mode, which may have
// changed since.
int darkChannels(const CalibrationState& state) {
    return state.darkColour ? 3 : 1;
}

// The dark planes that really hold darkWidth x darkHeight pixels.
bool darkPlanesSized(const imagefiles::WorkingImage& image, const CalibrationState& state) {
    for (int c = 0; c < darkChannels(state); ++c)
        if (darkPlane(image, c).size() < state.darkPixelCount()) return false;
    return true;
}

// Callers must have checked holdsPicture, since n pixels are read from each image plane without a
// test here.
bool copyImageToDark(imagefiles::WorkingImage& image, CalibrationState& state) {
    const std::size_t n = image.pixelCount();
    const int channels = image.channelCount();
    for (int c = 0; c < channels; ++c) {
        if (!imagefiles::reallocate(darkPlane(image, c), n)) {
            // Earlier channels may already hold the new picture, so the old dark cannot be kept
            // either.
            discardDark(state);
            return false;
        }
        std::copy_n(image.plane(c).data(), n, darkPlane(image, c).data());
    }
    // A monochrome dark keeps no stale colour planes around.
    for (int c = channels; c < 3; ++c) imagefiles::Plane().swap(darkPlane(image, c));
    state.darkPresent = true;
    state.darkWidth = image.imageWidth;
    state.darkHeight = image.imageHeight;
    state.darkColour = image.colourImages;
    // Every new dark starts in display mode, whatever the flags were before, so captured files
    // stay unchanged until saving is chosen.
    state.darkForDisplay = true;
    state.darkForSaving = false;
    return true;
}

}  // namespace

bool useImageAsDark(imagefiles::WorkingImage& image, CalibrationState& state,
                    host::StatusLogSink& log) {
    if (!holdsPicture(image)) return false;
    log.statusLog(darkSetLine);
    // The pixels no longer come from a file, so batches need not protect the old path.
    state.darkFile.clear();
    return copyImageToDark(image, state);
}

// The file replaces the working image as well as the dark. If loading fails or the picture is
// incomplete, the state still describes the previous dark.
bool loadDarkFile(imagefiles::WorkingImage& image, CalibrationState& state, const std::string& path,
                  host::Host& host) {
    if (!imagefiles::loadFitsImage(image, path, host, host)) return false;
    if (!holdsPicture(image)) return false;
    if (!copyImageToDark(image, state)) return false;
    // Set last, because a path must be recorded only for a dark that was really copied.
    state.darkFile = path;
    return true;
}

// Works in place with truncation, so factors add up and losses stay: 101 scaled by 0.5 gives 50,
// and by 2 then gives 100.
bool scaleDark(imagefiles::WorkingImage& image, const CalibrationState& state, double factor) {
    // NaN must be refused here, as scalePlane would take it for 0 and blank the dark.
    if (!state.darkPresent || !std::isfinite(factor) || !darkPlanesSized(image, state))
        return false;
    for (int c = 0; c < darkChannels(state); ++c)
        scalePlane(darkPlane(image, c).data(), factor, state.darkPixelCount());
    return true;
}

// The dark may become negative: an offset of -50 turns 20 into -30, and subtracting that raises a
// pixel of 100 to 130.
bool offsetDark(imagefiles::WorkingImage& image, const CalibrationState& state,
                std::int32_t amount) {
    if (!state.darkPresent || !darkPlanesSized(image, state)) return false;
    for (int c = 0; c < darkChannels(state); ++c)
        offsetPlane(darkPlane(image, c).data(), amount, state.darkPixelCount());
    return true;
}

// Everything is checked before the first plane is written, so a refusal leaves the image
// untouched. A colour dark over a monochrome image is accepted, and only its first plane is used.
bool subtractDark(imagefiles::WorkingImage& image, const CalibrationState& state,
                  host::Prompts& prompts) {
    if (!state.darkPresent) {
        prompts.message(noDarkText);
        return false;
    }
    if (!image.meta.imageValid) {
        prompts.message(noImageText);
        return false;
    }
    // A monochrome dark under a colour image has no planes for green and
    // blue: that is a mismatch as much as another size is.
    if (state.darkWidth != image.imageWidth || state.darkHeight != image.imageHeight ||
        darkChannels(state) < image.channelCount()) {
        prompts.message(darkSizeText);
        return false;
    }
    // The recorded sizes can match while a plane is too short, and the kernel would then run past
    // its end.
    if (!holdsPicture(image) || !darkPlanesSized(image, state)) {
        prompts.message(noImageText);
        return false;
    }
    const std::size_t n = image.pixelCount();
    // With a dark of 120, a pixel of 500 becomes 380 and one of 100 becomes 0.
    for (int c = 0; c < image.channelCount(); ++c)
        subtractDarkPlane(image.plane(c).data(), darkPlane(image, c).data(), n);
    return true;
}

// Gives the drawing code the dark for one channel without changing the image, or null when there
// is none to subtract. The pointer refers to the plane inside image, so it must not be kept across
// a new dark.
const imagefiles::Plane* displayDarkPlane(const imagefiles::WorkingImage& image,
                                          const CalibrationState& state, int channel) {
    if (!state.darkForDisplay || !state.darkPresent) return nullptr;
    // Width and height are compared separately: 200 x 100 and 100 x 200 have equal pixel counts
    // but rows of different length.
    if (state.darkWidth != image.imageWidth || state.darkHeight != image.imageHeight)
        return nullptr;
    if (channel >= darkChannels(state)) return nullptr;
    const imagefiles::Plane& dark = darkPlane(image, channel);
    return dark.size() < image.pixelCount() ? nullptr : &dark;
}

}  // namespace nj::calibration
