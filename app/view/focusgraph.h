#pragma once
// The focusing aid: the sharpness history drawn as two-pixel bars in the
// bottom quarter of the picture, the newest at the right end.
#include <cstdint>
#include <vector>

#include "app/view/displaystate.h"
#include "imagefiles/workingimage.h"

namespace nj::app {

inline constexpr std::uint32_t focusBarColour = 0xFFFFFF00;    // yellow
inline constexpr std::uint32_t focusSpaceColour = 0xFF000000;  // black

// One history value: columns x ... x + width - 1; rows yellowTop ... bottom - 1
// are yellow, rows blackTop ... yellowTop - 1 black. Everything lies within
// the picture.
struct FocusBar {
    int x = 0;
    int width = 2;
    int yellowTop = 0;
    int blackTop = 0;
    int bottom = 0;
    bool operator==(const FocusBar&) const = default;
};

// The bars for an image of this size, one per history entry. A bar's yellow
// height is (imageHeight / 4) * (value - smallest) / (largest - smallest),
// truncated and kept within 0 ... imageHeight / 4; all bars are empty while
// the history holds no spread of values.
std::vector<FocusBar> focusGraph(const imagefiles::FocusHistory& history, int imageWidth,
                                 int imageHeight);

// Paints the bars into the picture.
void drawFocusGraph(DisplayPicture& picture, const std::vector<FocusBar>& bars);

}  // namespace nj::app
