#pragma once
// Choosing the black and white levels of the display: the image's minimum and
// maximum, or the percentile search of the automatic contrast.
#include <cstddef>
#include <cstdint>

#include "app/view/displaystate.h"
#include "calibration/calibrationstate.h"
#include "common/capturesettings.h"
#include "imagefiles/workingimage.h"

namespace nj::app {

struct DisplayLevels {
    std::int32_t black = 0;
    std::int32_t white = 0;
    bool operator==(const DisplayLevels&) const = default;
};

// The values one channel shows: image[i] - dark[i] (no clamp) when dark is
// set, image[i] otherwise. Differences are taken in 64 bits.
struct DisplayValues {
    const std::int32_t* image = nullptr;
    const std::int32_t* dark = nullptr;
    std::size_t count = 0;

    std::int64_t at(std::size_t i) const {
        return dark ? std::int64_t{image[i]} - dark[i] : std::int64_t{image[i]};
    }
};

// The shown values of a channel; the dark is taken away only while dark for
// display is on and the dark has the image's size. Empty when the plane does
// not hold the whole image.
DisplayValues displayValues(const imagefiles::WorkingImage& image,
                            const calibration::CalibrationState& calibration, int channel);

// The image holds a picture that can be shown.
bool imageShowable(const imagefiles::WorkingImage& image);

// black = the smallest value, white = the largest but not below 0; values
// beyond 32 bits are cut to the 32-bit range. Empty input: INT32_MAX and 0.
DisplayLevels minMaxLevels(const DisplayValues& values);

// trunc(width * fraction * height), the number of pixels a fraction stands
// for, kept within -1 ... width*height + 1 (0 for a fraction that is not a number).
std::int64_t pixelShare(int width, int height, double fraction);

// The percentile search: a binary walk from 2^30 with steps 2^29 ... 1 that
// raises a level while fewer than n values lie below it (nBlack for the
// black level, nWhite for the white). Levels always end odd, in 1 ... 2^31-1.
// Finds the same levels as the walk itself from the values of the two ranks,
// found with two passes over the values (a 16-bit radix select) instead of
// thirty; small images are partially sorted instead.
DisplayLevels percentileLevels(const DisplayValues& values, std::int64_t nBlack,
                               std::int64_t nWhite);

// The walk done literally: thirty passes, each counting both thresholds.
// The reference the fast search is checked and measured against.
DisplayLevels percentileLevelsPlain(const DisplayValues& values, std::int64_t nBlack,
                                    std::int64_t nWhite);

// Recomputes the levels while they are stale and the image can be shown:
// the percentile search on the red (or only) plane when a request is
// pending (and clears the request), the minimum and maximum otherwise.
// Leaves levelsValid alone; the renderer sets it.
void computeDisplayLevels(DisplayState& display, const imagefiles::WorkingImage& image,
                          const calibration::CalibrationState& calibration,
                          const common::CaptureSettings& settings);

}  // namespace nj::app
