// Night vision in the image view: luminance into red, texts in dim red.
#include "app/view/nightdisplay.h"

#include <gtest/gtest.h>

namespace nj::app {
namespace {

TEST(NightDisplay, ThePictureKeepsOnlyItsLuminanceInRed) {
    struct Case {
        std::uint32_t day;
        std::uint32_t night;
    };
    for (const Case c : {Case{0xFFFFFFFF, 0xFFFF0000}, Case{0xFF000000, 0xFF000000},
                         Case{0xFF808080, 0xFF800000}, Case{0xFF00FF00, 0xFF960000},
                         Case{0xFF0000FF, 0xFF1D0000}, Case{0xFFFF0000, 0xFF4C0000}}) {
        EXPECT_EQ(nightPixel(c.day), c.night) << std::hex << c.day;
    }
    std::uint32_t row[] = {0xFFFFFFFF, 0xFF404040};
    toNightPicture(row, 2);
    EXPECT_EQ(row[0], 0xFFFF0000u);
    EXPECT_EQ(row[1], 0xFF400000u);
}

TEST(NightDisplay, EveryTextTurnsDimRed) {
    EXPECT_EQ(viewColour(0xFFFFFF00, true), nightTextColour);  // a yellow prompt
    EXPECT_EQ(viewColour(0xFFC00000, true), nightTextColour);  // the caption
    EXPECT_EQ(viewColour(0xFFFFFF00, false), 0xFFFFFF00u);
    EXPECT_EQ(nightTextColour & 0xFF00FFFFu, 0xFF000000u);  // no green, no blue
}

}  // namespace
}  // namespace nj::app
