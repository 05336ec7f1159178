/*
 * Turns the ring buffer of sharpness values into bars and paints them over the bottom quarter of a
 * rendered picture. The first step works on sizes and values alone and yields plain geometry; the
 * second clips that geometry to the picture and writes pixels. They share no state, so the bars
 * can be computed without a picture, and the painter does not rely on them fitting.
 */
#include "app/view/focusgraph.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace nj::app {

std::vector<FocusBar> focusGraph(const imagefiles::FocusHistory& history, int imageWidth,
                                 int imageHeight) {
    std::vector<FocusBar> bars;
    if (imageWidth <= 0 || imageHeight <= 0) return bars;
    const int quarter = imageHeight / 4;
    // The history was sized for the width at capture start; never read past it.
    const std::size_t entries =
        std::min(history.values.size(), static_cast<std::size_t>(imageWidth / 2));
    const double spread = history.largest - history.smallest;
    const std::int64_t w = imageWidth;
    // The larger of entries and 1 keeps the remainder defined when there are no entries, as for an
    // empty history or an image one pixel wide.
    const std::int64_t writeIndex =
        static_cast<std::int64_t>(history.writeIndex % std::max<std::size_t>(entries, 1));
    bars.reserve(entries);
    for (std::size_t k = 0; k < entries; ++k) {
        int height = 0;
        // No spread (a single value, or none yet) would divide by zero.
        if (spread > 0) {
            const double scaled = quarter * (history.values[k] - history.smallest) / spread;
            // For a height of 480 the quarter is 120; a value halfway between smallest and largest
            // gives 60, so yellow starts at row 420 and black at row 360.
            height = static_cast<int>(std::trunc(std::clamp(scaled, 0.0, double(quarter))));
        }
        // Rotates the ring so that the slot at writeIndex lands at the left edge and the one
        // before it at the right. With w = 8, four entries and writeIndex 1, slots 0 to 3 get x =
        // 6, 0, 2 and 4.
        const std::int64_t x =
            ((w + 2 * static_cast<std::int64_t>(k) - 2 * writeIndex) % w + w) % w;
        FocusBar bar;
        bar.x = static_cast<int>(x);
        bar.width = x + 1 < w ? 2 : 1;
        bar.bottom = imageHeight;
        bar.yellowTop = imageHeight - height;
        bar.blackTop = imageHeight - quarter;
        bars.push_back(bar);
    }
    return bars;
}

void drawFocusGraph(DisplayPicture& picture, const std::vector<FocusBar>& bars) {
    const std::size_t w = static_cast<std::size_t>(std::max(picture.width, 0));
    const std::size_t h = static_cast<std::size_t>(std::max(picture.height, 0));
    // A pixel buffer smaller than its stated size is left alone, since the index below is bounded
    // only by width and height.
    if (picture.pixels.size() < w * h) return;
    for (const FocusBar& bar : bars) {
        const int top = std::max(bar.blackTop, 0);
        const int bottom = std::min(bar.bottom, picture.height);
        for (int y = top; y < bottom; ++y) {
            const std::uint32_t colour = y >= bar.yellowTop ? focusBarColour : focusSpaceColour;
            for (int x = std::max(bar.x, 0); x < std::min(bar.x + bar.width, picture.width); ++x)
                picture.pixels[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] =
                    colour;
        }
    }
}

}  // namespace nj::app
