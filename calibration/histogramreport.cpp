/*
 * Formats percentile tables as text, ten rows of ten cells for each plane. reportText chooses the
 * planes and headings and appendTable lays out one table. Both take the percentile calculation as
 * a callable, so the counting and the plain version share one layout. writeHistogram passes on the
 * text of the counting version.
 */
#include "calibration/histogramreport.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "calibration/pixelcounter.h"
#include "calibration/reportfile.h"

namespace nj::calibration {

namespace {

constexpr const char* tableHead =
    "Pixel values\n       _0%    _1%    _2%    _3%    _4%    _5%    _6%    _7%    _8%    _9%\n";

// level(percent) gives one cell of the table.
template <typename Level>
void appendTable(std::string& out, Level level) {
    out += tableHead;
    // The longest cell, with a sign, ten digits, a space and the terminator, takes 13 characters.
    char cell[16];
    for (int tens = 0; tens < 100; tens += 10) {
        std::snprintf(cell, sizeof cell, "%02d%% ", tens);
        out += cell;
        for (int unit = 0; unit < 10; ++unit) {
            // A cell is 7 characters wide after a 4-character row label, which puts its last digit
            // under the % sign of its heading. Values of more than six digits push the rest of the
            // row to the right.
            std::snprintf(cell, sizeof cell, "%6d ", level(tens + unit));
            out += cell;
        }
        out += '\n';
    }
}

template <typename Level>
std::string reportText(const imagefiles::WorkingImage& image, const std::string& lastFileText,
                       Level level) {
    std::string out;
    if (!lastFileText.empty()) out += lastFileText + "\n";
    const std::size_t pixels = image.pixelCount();
    if (image.colourImages) {
        static constexpr const char* headings[] = {"Red plane\n", "Green plane\n", "Blue plane\n"};
        for (int channel = 0; channel < 3; ++channel) {
            out += headings[channel];
            appendTable(out,
                        [&](int percent) { return level(image.plane(channel), pixels, percent); });
        }
    } else {
        out += "Monochrome image\n";
        appendTable(out, [&](int percent) { return level(image.planeRed, pixels, percent); });
    }
    return out;
}

}  // namespace

std::string histogramText(const imagefiles::WorkingImage& image, const std::string& lastFileText) {
    // One counting table per plane serves all hundred cells.
    const imagefiles::Plane* tablePlane = nullptr;
    std::optional<PixelCounter> counter;
    return reportText(image, lastFileText,
                      [&](const imagefiles::Plane& plane, std::size_t pixels, int percent) {
                          // reportText asks for all cells of one plane before moving on, so
                          // comparing addresses builds one counter per plane; interleaved planes
                          // would rebuild it at each switch.
                          if (tablePlane != &plane) {
                              counter.emplace(plane.data(), std::min(pixels, plane.size()));
                              tablePlane = &plane;
                          }
                          return percentileValue(*counter, percent);
                      });
}

std::string histogramTextPlain(const imagefiles::WorkingImage& image,
                               const std::string& lastFileText) {
    return reportText(
        image, lastFileText, [](const imagefiles::Plane& plane, std::size_t pixels, int percent) {
            // Uses the same count limit as the counter version, so a plane shorter than pixels is
            // not overrun and both texts rest on the same values.
            return percentileValuePlain(plane.data(), std::min(pixels, plane.size()), percent);
        });
}

bool writeHistogram(const imagefiles::WorkingImage& image, const std::string& lastFileText,
                    const std::string& path, bool append) {
    return writeReportFile(path, histogramText(image, lastFileText), append);
}

}  // namespace nj::calibration
