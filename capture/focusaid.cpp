#include <algorithm>
#include <new>

#include "capture/imageops.h"

namespace nj::capture {

double focusValue(const imagefiles::WorkingImage& image) {
    const int w = image.imageWidth;
    const int h = image.imageHeight;
    if (w < 2 || h < 2 || image.planeRed.size() < image.pixelCount()) return 0;
    const std::int32_t* p = image.planeRed.data();
    double sum = 0;
    for (int y = 1; y < h; ++y) {
        const std::int32_t* row = p + static_cast<std::size_t>(y) * w;
        const std::int32_t* above = row - w;
        for (int x = 1; x < w; ++x) {
            // In doubles: the difference of two 32-bit sums may not fit 32 bits.
            const double dx = static_cast<double>(row[x]) - row[x - 1];
            const double dy = static_cast<double>(row[x]) - above[x];
            sum += dx * dx + dy * dy;
        }
    }
    return sum;
}

void resetFocusHistory(imagefiles::WorkingImage& image) {
    imagefiles::FocusHistory fresh;
    try {
        fresh.values.assign(static_cast<std::size_t>(std::max(image.imageWidth, 0) / 2), 0.0);
    } catch (const std::bad_alloc&) {
        fresh.values.clear();
    }
    image.focus = std::move(fresh);
}

void recordFocusValue(imagefiles::WorkingImage& image, double value) {
    imagefiles::FocusHistory& focus = image.focus;
    // An image narrower than two pixels has no room for a history; the
    // extremes are still kept.
    if (!focus.values.empty()) {
        focus.values[focus.writeIndex % focus.values.size()] = value;
        focus.writeIndex = (focus.writeIndex + 1) % focus.values.size();
    }
    if (value > focus.largest) focus.largest = value;
    if (value < focus.smallest) focus.smallest = value;
}

}  // namespace nj::capture
