#pragma once
// The dark frame: defined from the current image or a FITS file, scaled,
// offset, and subtracted from the image planes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "calibration/calibrationstate.h"
#include "host/host.h"
#include "imagefiles/workingimage.h"

namespace nj::calibration {

inline constexpr const char* noDarkText = "There is no dark field defined";
inline constexpr const char* noImageText = "There is no image present";
inline constexpr const char* darkSizeText =
    "The dimensions of the image do not match the dimensions of the dark image";
inline constexpr const char* darkSetLine = "Dark set to current image";

// Copies the image planes into the dark planes (three in colour mode), turns
// dark-for-display on and dark-for-saving off, and logs darkSetLine. False
// (nothing changed) when the image holds no picture or memory runs out.
bool useImageAsDark(imagefiles::WorkingImage& image, CalibrationState& state,
                    host::StatusLogSink& log);

// Loads a FITS file (a colour set in colour mode), which becomes the current
// image, and makes it the dark as useImageAsDark does, without the log line.
// A failed load leaves the dark as it was.
bool loadDarkFile(imagefiles::WorkingImage& image, CalibrationState& state, const std::string& path,
                  host::Host& host);

// Every dark pixel becomes trunc(pixel * factor). False without a dark or
// with a factor that is not a finite number.
bool scaleDark(imagefiles::WorkingImage& image, const CalibrationState& state, double factor);

// Adds amount to every dark pixel (32-bit wrap-around), only while a dark is present.
bool offsetDark(imagefiles::WorkingImage& image, const CalibrationState& state,
                std::int32_t amount);

// Subtracts the dark from the image planes (clamped at 0) after the checks,
// each of which shows its message and leaves the image unchanged.
bool subtractDark(imagefiles::WorkingImage& image, const CalibrationState& state,
                  host::Prompts& prompts);

// The dark plane the display takes away from an image plane, or nullptr when
// none applies (dark for display off, no dark, another size, or no dark for
// this channel).
const imagefiles::Plane* displayDarkPlane(const imagefiles::WorkingImage& image,
                                          const CalibrationState& state, int channel);

// A pixel as the display shows it: image - dark without the clamp at zero
// while dark for display is on, the plain image value otherwise.
inline std::int64_t darkForDisplayValue(const imagefiles::WorkingImage& image,
                                        const CalibrationState& state, int channel,
                                        std::size_t index) {
    const std::int64_t value = image.plane(channel)[index];
    const imagefiles::Plane* dark = displayDarkPlane(image, state, channel);
    return dark ? value - (*dark)[index] : value;
}

}  // namespace nj::calibration
