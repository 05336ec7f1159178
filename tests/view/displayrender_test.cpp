// Rendering the image into the picture: the level mapping, colour and
// monochrome, the dark for display, the focusing aid and picture reuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/view/focusgraph.h"
#include "app/view/imagerenderer.h"
#include "tests/view/displaytestsupport.h"

namespace nj::app {
namespace {

using test::makeImage;
using test::setDisplayDark;

// Follows an image through renderImage into the packed pixels of display.picture, and checks the
// pieces it builds on: LevelMap, usableLevels and focusGraph. The Render fixture holds the image,
// display state, calibration and settings that one call works on, and these persist between calls
// within a test. Tests that call setLevels first fix the mapping; those that do not let the first
// render choose the levels. This helper gives the expected pixel for equal channels.
std::uint32_t grey(std::uint8_t v) {
    return pictureRgb(v, v, v);
}

TEST(LevelMap, MapsLinearlyAndLimits) {
    struct Case {
        DisplayLevels levels;
        std::int64_t value;
        int expected;
    };
    // The result is (value - black) * 256 / (white - black), cut to an integer and limited to 0
    // ... 255. For 0 ... 512, value 3 gives 1.5 and so 1; for 0 ... 1000, value 500 gives 128,
    // where a factor of 255 would give 127. In the last two cases the range is 4294967295, so the
    // arithmetic needs more than 32 bits.
    const Case cases[] = {
        {{100, 356}, 99, 0},
        {{100, 356}, 100, 0},
        {{100, 356}, 101, 1},
        {{100, 356}, 200, 100},
        {{100, 356}, 355, 255},
        {{100, 356}, 356, 255},
        {{100, 356}, 100000, 255},
        {{0, 512}, 3, 1},
        {{0, 512}, 1, 0},
        {{-100, 156}, -50, 50},
        {{0, 255}, 254, 254},
        {{0, 255}, 127, 127},
        {{0, 1000}, 500, 128},
        {{-2147483647 - 1, 2147483647}, 0, 128},
        {{-2147483647 - 1, 2147483647}, -2147483647 - 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelMap(c.levels)(c.value), c.expected)
            << c.levels.black << ".." << c.levels.white << " value " << c.value;
}

TEST(UsableLevels, CrossedOrEqualLevelsFallBackToZeroAnd255) {
    // Equal levels would mean a division by zero, and crossed ones a reversed picture. Both are
    // replaced as a pair; a negative black is fine as long as white is larger.
    EXPECT_EQ(usableLevels({5, 5}), (DisplayLevels{0, 255}));
    EXPECT_EQ(usableLevels({300, 200}), (DisplayLevels{0, 255}));
    EXPECT_EQ(usableLevels({-3, 200}), (DisplayLevels{-3, 200}));
}

class Render : public ::testing::Test {
  protected:
    bool render(int hint = 0) { return renderImage(display, image, calibration, settings, hint); }
    void setLevels(std::int32_t black, std::int32_t white) {
        display.blackLevel = black;
        display.whiteLevel = white;
        // Marking the levels valid is what makes render() use them; otherwise it would compute its
        // own from the image.
        display.levelsValid = true;
    }

    imagefiles::WorkingImage image;
    DisplayState display;
    calibration::CalibrationState calibration;
    common::CaptureSettings settings;
};

TEST_F(Render, MonochromeIsGreyFromTheRedPlane) {
    image = makeImage(2, 2, {99, 200, 356, 1000});
    setLevels(100, 356);
    ASSERT_TRUE(render());
    EXPECT_EQ(display.picture.width, 2);
    EXPECT_EQ(display.picture.height, 2);
    // With black 100 and white 356 the range is 256, so 200 maps to 100, which is 0x64. The value
    // 99 is limited to 0 and 1000 to 255, and the top byte of a pixel is 0xFF.
    EXPECT_EQ(display.picture.pixels,
              (std::vector<std::uint32_t>{0xFF000000, 0xFF646464, 0xFFFFFFFF, 0xFFFFFFFF}));
}

TEST_F(Render, ColourTakesEachChannelFromItsPlane) {
    image = makeImage(2, 1, {0, 256}, {100, 50}, {256, -4});
    setLevels(0, 256);
    ASSERT_TRUE(render());
    // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The first pixel has red 0,
    // green 100 = 0x64 and blue 256, limited to 0xFF.
    EXPECT_EQ(display.picture.pixels, (std::vector<std::uint32_t>{0xFF0064FF, 0xFFFF3200}));
}

TEST_F(Render, DarkForDisplayIsSubtractedWithoutClampWhileItFits) {
    image = makeImage(3, 1, {100, 150, 40});
    setDisplayDark(image, calibration, {150, 100, 0});
    // Black at -100 makes negative differences visible: 100 - 150 = -50 maps to 50. A clamp at
    // zero would show 100 instead.
    setLevels(-100, 156);
    ASSERT_TRUE(render());
    EXPECT_EQ(display.picture.pixels, (std::vector<std::uint32_t>{grey(50), grey(150), grey(140)}));

    calibration.darkForDisplay = false;
    render();
    EXPECT_EQ(display.picture.pixels,
              (std::vector<std::uint32_t>{grey(200), grey(250), grey(140)}));

    // A dark of another size (a FITS file of another size was loaded).
    calibration.darkForDisplay = true;
    // The dark is now 2 wide and the image 3, so it is left out and the pixels equal those with
    // the dark switched off.
    calibration.darkWidth = 2;
    render();
    EXPECT_EQ(display.picture.pixels,
              (std::vector<std::uint32_t>{grey(200), grey(250), grey(140)}));
}

TEST_F(Render, ColourDarkTakesEachPlaneFromItsOwnDark) {
    image = makeImage(1, 1, {100}, {100}, {100});
    setDisplayDark(image, calibration, {10}, {20}, {130});
    setLevels(0, 256);
    ASSERT_TRUE(render());
    // 100 - 10 = 90 and 100 - 20 = 80, while 100 - 130 = -30 lies below black and gives 0.
    EXPECT_EQ(display.picture.pixels[0], pictureRgb(90, 80, 0));
}

TEST_F(Render, ConstantImageIsShownWithLevelsZeroAnd255) {
    image = makeImage(2, 1, {200, 200});
    ASSERT_TRUE(render());
    // Minimum and maximum are both 200, which usableLevels replaces with 0 and 255. The replaced
    // pair is stored in the display state, not just used for drawing.
    EXPECT_EQ(display.blackLevel, 0);
    EXPECT_EQ(display.whiteLevel, 255);
    EXPECT_TRUE(display.levelsValid);
    EXPECT_EQ(display.picture.pixels[0], grey(200));
}

TEST_F(Render, TypedLevelsAboveEachOtherFallBack) {
    image = makeImage(1, 1, {300});
    setLevels(500, 100);
    ASSERT_TRUE(render());
    EXPECT_EQ(display.blackLevel, 0);
    EXPECT_EQ(display.whiteLevel, 255);
    EXPECT_EQ(display.picture.pixels[0], grey(255));
}

TEST_F(Render, AutoContrastRequestRunsThePercentileSearchOnce) {
    std::vector<std::int32_t> values(100);
    for (int i = 0; i < 100; ++i) values[i] = i * 10;
    image = makeImage(10, 10, values);
    display.autoContrastRequest = true;
    ASSERT_TRUE(render());
    EXPECT_FALSE(display.autoContrastRequest);
    EXPECT_TRUE(display.levelsValid);
    const DisplayValues red{image.planeRed.data(), nullptr, 100};
    // The fractions are left at their defaults, and the expected shares for the 100 pixels are 10
    // and 99.
    const auto expected = percentileLevelsPlain(red, 10, 99);
    EXPECT_EQ(display.blackLevel, expected.black);
    EXPECT_EQ(display.whiteLevel, expected.white);
}

TEST_F(Render, MouseMovementReusesThePictureWhileLevelsAreValid) {
    image = makeImage(1, 1, {10});
    setLevels(0, 256);
    ASSERT_TRUE(render());
    // The plane is changed behind the picture's back, so the pixel shows whether a render really
    // went through the image again.
    image.planeRed[0] = 20;
    ASSERT_TRUE(render(overlaysOnlyHint));
    EXPECT_EQ(display.picture.pixels[0], grey(10));
    ASSERT_TRUE(render(0));
    EXPECT_EQ(display.picture.pixels[0], grey(20));

    // Stale levels are recomputed even for mouse movement: one pixel gives
    // equal levels, shown as 0 ... 255.
    display.levelsValid = false;
    image.planeRed[0] = 30;
    ASSERT_TRUE(render(overlaysOnlyHint));
    EXPECT_EQ(display.whiteLevel, 255);
    EXPECT_EQ(display.picture.pixels[0], grey(30));
}

TEST_F(Render, NothingHappensWithoutAnImage) {
    image = makeImage(2, 1, {1, 2});
    image.meta.imageValid = false;
    display.blackLevel = 7;
    EXPECT_FALSE(render());
    // A failed render leaves the state as it was: no levels marked valid, black still 7 and no
    // picture.
    EXPECT_FALSE(display.levelsValid);
    EXPECT_EQ(display.blackLevel, 7);
    EXPECT_TRUE(display.picture.pixels.empty());

    // A colour image whose green and blue planes were never filled.
    image = makeImage(2, 1, {1, 2});
    image.colourImages = true;
    EXPECT_FALSE(render());
}

TEST(FocusGraph, NewestValueAtTheRightEdgeTwoPixelsWide) {
    imagefiles::FocusHistory history;
    history.values = {0, 10, 5, 10};
    history.writeIndex = 1;  // values[0] is the newest
    history.smallest = 0;
    // Heights scale with the spread: 5 of 0 ... 10 in a quarter height of 2 gives 1, so its yellow
    // top is 8 - 1 = 7. The slot at writeIndex holds the oldest value, which lands at the left
    // edge.
    history.largest = 10;
    const auto bars = focusGraph(history, 8, 8);
    // Quarter height 2: heights 0, 2, 1, 2 at x = (8 + 2k - 2) mod 8.
    const std::vector<FocusBar> expected{
        {6, 2, 8, 6, 8}, {0, 2, 6, 6, 8}, {2, 2, 7, 6, 8}, {4, 2, 6, 6, 8}};
    EXPECT_EQ(bars, expected);
}

TEST(FocusGraph, StaysInsideThePicture) {
    imagefiles::FocusHistory history;
    history.values = {0, 40, 100, 0};  // 0: not yet written, below the smallest
    history.writeIndex = 3;
    history.smallest = 40;
    history.largest = 100;
    const auto bars = focusGraph(history, 9, 8);
    // The checks below index the bars directly, so a wrong count must end the test here.
    ASSERT_EQ(bars.size(), 4u);
    for (const FocusBar& bar : bars) {
        EXPECT_GE(bar.x, 0);
        EXPECT_LE(bar.x + bar.width, 9);
        EXPECT_GE(bar.yellowTop, bar.blackTop);
        EXPECT_LE(bar.yellowTop, bar.bottom);
    }
    EXPECT_EQ(bars[0].yellowTop, 8);  // clamped, not drawn below the picture
    // (100 - 40) / 60 * 2 = 2 rows, so the top is 8 - 2 = 6.
    EXPECT_EQ(bars[2].yellowTop, 6);
    EXPECT_EQ(bars[2].x, 7);
    EXPECT_EQ(bars[3].x, 0);  // (9 + 6 - 6) mod 9

    // No spread yet (one image): nothing yellow, no division by zero.
    history.smallest = history.largest = 40;
    for (const FocusBar& bar : focusGraph(history, 9, 8)) EXPECT_EQ(bar.yellowTop, 8);

    // A history sized for a narrower image is not read past its end.
    EXPECT_EQ(focusGraph(history, 100, 8).size(), 4u);
}

TEST_F(Render, FocusingAidIsDrawnIntoTheBottomQuarter) {
    image = makeImage(4, 4, std::vector<std::int32_t>(16, 256));
    image.focus.values = {0, 8};
    image.focus.writeIndex = 0;  // values[1] is the newest
    image.focus.smallest = 0;
    image.focus.largest = 8;
    settings.focusAid = true;
    setLevels(0, 256);
    ASSERT_TRUE(render());
    // Quarter height 1: values[0] (height 0) at columns 0-1, values[1] (height 1) at 2-3.
    const auto& p = display.picture.pixels;
    // In a 4 x 4 picture the bottom row has indices 12 to 15. Index 11, the last pixel of the row
    // above, must keep the image's grey.
    EXPECT_EQ(p[12], focusSpaceColour);
    EXPECT_EQ(p[13], focusSpaceColour);
    EXPECT_EQ(p[14], focusBarColour);
    EXPECT_EQ(p[15], focusBarColour);
    EXPECT_EQ(p[11], grey(255));

    settings.focusAid = false;
    render();
    // The bars are drawn over the picture's own pixels, so a full render without the aid has to
    // paint the image back.
    EXPECT_EQ(display.picture.pixels[14], grey(255));
}

}  // namespace
}  // namespace nj::app
