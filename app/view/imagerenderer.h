#pragma once
// Turns the working image into the picture on screen: each shown value is
// mapped linearly between the black and the white level into 0 ... 255.
#include <cstdint>

#include "app/view/displaylevels.h"
#include "app/view/displaystate.h"
#include "calibration/calibrationstate.h"
#include "common/capturesettings.h"
#include "imagefiles/workingimage.h"

namespace nj::app {

// The redraw hint of a drawing caused only by the mouse moving over the
// image in an interaction mode; it reuses the kept picture.
inline constexpr int overlaysOnlyHint = 99;

// 0xFFRRGGBB.
inline std::uint32_t pictureRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return 0xFF000000u | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

// Levels that can be shown: black at or above white falls back to 0 and 255.
DisplayLevels usableLevels(DisplayLevels levels);

// One shown value through the levels: trunc((v - black) * 256 / (white - black)),
// within 0 ... 255. The levels must be usable.
class LevelMap {
  public:
    explicit LevelMap(DisplayLevels levels);
    std::uint8_t operator()(std::int64_t value) const;
    double scale() const { return scale_; }

  private:
    std::int64_t black_;
    double scale_;
};

// Renders every pixel of a showable image with usable levels: grey from the
// red plane, or red, green and blue from their planes, each minus its own
// dark while dark for display applies.
void renderPicture(DisplayPicture& picture, const imagefiles::WorkingImage& image,
                   const calibration::CalibrationState& calibration, DisplayLevels levels);

// One drawing of the image. While the image can be shown: recomputes stale
// levels (computeDisplayLevels), replaces crossed levels by 0 and 255, renders
// the picture with the focusing aid when it is on, and marks the levels
// valid. A drawing with overlaysOnlyHint while the levels are valid keeps the
// picture as it is. True when display.picture shows the current image.
bool renderImage(DisplayState& display, const imagefiles::WorkingImage& image,
                 const calibration::CalibrationState& calibration,
                 const common::CaptureSettings& settings, int updateHint);

}  // namespace nj::app
