#pragma once
// Star positions in the current image ("starfile.txt"): local maxima of the
// image smoothed by a 9 x 9 bell, the threshold chosen so that about the
// wanted number of them stand above it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imagefiles/workingimage.h"

namespace nj::calibration {

inline constexpr const char* starFileName = "starfile.txt";

// Which values smoothedValue weighs: one plane or the sum of the three.
enum class SmoothSource { red, green, blue, luminance };

// Weighted mean of the 9 x 9 pixels around (x, y), which must lie at least
// 4 pixels inside the image; truncated toward zero.
std::int64_t smoothedValue(const imagefiles::WorkingImage& image, int x, int y,
                           SmoothSource source);

// What the search sees: the sum of the planes of a colour image, the one
// plane of a monochrome image.
SmoothSource starSource(const imagefiles::WorkingImage& image);

// A search window centred on (x, y): columns x - halfWidth .. x + halfWidth - 1,
// rows y - halfHeight .. y + halfHeight - 1.
struct StarWindow {
    int x = 0;
    int y = 0;
    int halfWidth = 50;
    int halfHeight = 50;
};

struct Star {
    int x = 0;
    int y = 0;
    std::int64_t value = 0;  // smoothed value the search ranked it by
};

struct StarSearch {
    std::vector<Star> stars;     // above the final threshold, top row first
    std::size_t markerRoom = 0;  // the count of the search's last pass
};

// Stars of the window (or of the whole image) less a 5-pixel border.
StarSearch searchStars(const imagefiles::WorkingImage& image, int wanted,
                       const std::optional<StarWindow>& window);

// The same search done literally: the smoothed image built pixel by pixel,
// then thirty passes over it. The reference searchStars is checked and
// measured against.
StarSearch searchStarsPlain(const imagefiles::WorkingImage& image, int wanted,
                            const std::optional<StarWindow>& window);

// The report: lastFileText, the median line, one line per star.
std::string starFileText(const imagefiles::WorkingImage& image, const StarSearch& search,
                         const std::string& lastFileText);

struct StarReport {
    StarSearch search;
    bool written = false;  // errno says why when not
};

// Searches and writes the report to path (appending when asked).
StarReport findStars(const imagefiles::WorkingImage& image, int wanted,
                     const std::optional<StarWindow>& window, const std::string& lastFileText,
                     const std::string& path, bool append);

}  // namespace nj::calibration
