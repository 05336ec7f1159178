#include "calibration/histogramreport.h"

#include <algorithm>
#include <cstdio>

#include "calibration/pixelcounter.h"
#include "calibration/reportfile.h"

namespace nj::calibration {

namespace {

constexpr const char* tableHead =
    "Pixel values\n       _0%    _1%    _2%    _3%    _4%    _5%    _6%    _7%    _8%    _9%\n";

void appendTable(std::string& out, const capture::Plane& plane, std::size_t pixels) {
    const PixelCounter counter(plane.data(), std::min(pixels, plane.size()));
    out += tableHead;
    char cell[16];
    for (int tens = 0; tens < 100; tens += 10) {
        std::snprintf(cell, sizeof cell, "%02d%% ", tens);
        out += cell;
        for (int unit = 0; unit < 10; ++unit) {
            std::snprintf(cell, sizeof cell, "%6d ", percentileValue(counter, tens + unit));
            out += cell;
        }
        out += '\n';
    }
}

}  // namespace

std::string histogramText(const capture::WorkingImage& image, const std::string& lastFileText) {
    std::string out;
    if (!lastFileText.empty()) out += lastFileText + "\n";
    const std::size_t pixels = image.pixelCount();
    if (image.colourImages) {
        static constexpr const char* headings[] = {"Red plane\n", "Green plane\n", "Blue plane\n"};
        for (int channel = 0; channel < 3; ++channel) {
            out += headings[channel];
            appendTable(out, image.plane(channel), pixels);
        }
    } else {
        out += "Monochrome image\n";
        appendTable(out, image.planeRed, pixels);
    }
    return out;
}

bool writeHistogram(const capture::WorkingImage& image, const std::string& lastFileText,
                    const std::string& path, bool append) {
    return writeReportFile(path, histogramText(image, lastFileText), append);
}

}  // namespace nj::calibration
