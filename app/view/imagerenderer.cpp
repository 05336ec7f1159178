/*
 * Maps the working image to the kept screen picture through a black and a white level. renderImage
 * drives a redraw: it has the levels computed, corrects crossed ones and stores them back in the
 * display state, lets renderPicture put each plane through a LevelMap, and draws the focus graph
 * on top. The levelsValid flag and the picture's size decide whether the last picture can be
 * reused instead.
 */
#include "app/view/imagerenderer.h"

#include <cstddef>

#include "app/view/focusgraph.h"

namespace nj::app {

DisplayLevels usableLevels(DisplayLevels levels) {
    // Equal levels are caught as well, since LevelMap divides by their difference.
    if (levels.black >= levels.white) return {0, 255};
    return levels;
}

LevelMap::LevelMap(DisplayLevels levels)
    : black_(levels.black),
      // The difference of two 32-bit levels may not fit 32 bits.
      scale_(256.0 / static_cast<double>(std::int64_t{levels.white} - levels.black)) {}

std::uint8_t LevelMap::operator()(std::int64_t value) const {
    const double out = static_cast<double>(value - black_) * scale_;
    // Truncation toward zero, then the limits: everything below 1 is black.
    if (!(out >= 1.0)) return 0;
    // The white level itself maps to 256 and is cut here. With black 100 and white 612 the scale
    // is 0.5, so 300 gives 100 and 612 gives 256, shown as 255.
    if (out >= 255.0) return 255;
    return static_cast<std::uint8_t>(out);
}

void renderPicture(DisplayPicture& picture, const imagefiles::WorkingImage& image,
                   const calibration::CalibrationState& calibration, DisplayLevels levels) {
    const std::size_t n = image.pixelCount();
    picture.width = image.imageWidth;
    picture.height = image.imageHeight;
    // Filled with opaque black first, so a plane with fewer than n values leaves a black picture
    // of the right size and no old pixels.
    picture.pixels.assign(n, pictureRgb(0, 0, 0));
    const LevelMap map(levels);
    const DisplayValues red = displayValues(image, calibration, imagefiles::red);
    if (red.count < n) return;
    if (!image.colourImages) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t grey = map(red.at(i));
            picture.pixels[i] = pictureRgb(grey, grey, grey);
        }
        return;
    }
    const DisplayValues green = displayValues(image, calibration, imagefiles::green);
    const DisplayValues blue = displayValues(image, calibration, imagefiles::blue);
    if (green.count < n || blue.count < n) return;
    for (std::size_t i = 0; i < n; ++i)
        picture.pixels[i] = pictureRgb(map(red.at(i)), map(green.at(i)), map(blue.at(i)));
}

bool renderImage(DisplayState& display, const imagefiles::WorkingImage& image,
                 const calibration::CalibrationState& calibration,
                 const common::CaptureSettings& settings, int updateHint) {
    if (!imageShowable(image)) return false;
    const bool pictureKept = display.picture.width == image.imageWidth &&
                             display.picture.height == image.imageHeight &&
                             display.picture.pixels.size() == image.pixelCount();
    if (updateHint == overlaysOnlyHint && display.levelsValid && pictureKept) return true;

    computeDisplayLevels(display, image, calibration, settings);
    const DisplayLevels levels = usableLevels({display.blackLevel, display.whiteLevel});
    display.blackLevel = levels.black;
    display.whiteLevel = levels.white;
    renderPicture(display.picture, image, calibration, levels);
    // The graph is painted into the picture itself, so an overlay-only redraw keeps it without
    // drawing it again.
    if (settings.focusAid)
        drawFocusGraph(display.picture,
                       focusGraph(image.focus, image.imageWidth, image.imageHeight));
    display.levelsValid = true;
    return true;
}

}  // namespace nj::app
