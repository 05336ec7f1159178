// Where the view puts the picture and its texts, the main window size, and
// the status-bar pixel readout.
#include <gtest/gtest.h>

#include <string>

#include "app/view/pixelreadout.h"
#include "app/view/viewlayout.h"
#include "app/view/windowfit.h"
#include "tests/view/displaytestsupport.h"

namespace nj::app {
namespace {

// Checks the view's geometry as plain data: layoutView turns a ViewLayoutInput into rectangles,
// lines and texts, while the window and readout functions turn sizes and pointer positions into
// rectangles or strings. The layout tests start from the input built here, a captioned 640 x 480
// image, and vary the client width, the mode or the notices. The expected numbers share one rule:
// the picture is flush with the right edge, so at client width 1302 it starts at 1302 - 640 = 662.
ViewLayoutInput vga(int clientWidth, int mode = 0) {
    ViewLayoutInput input;
    input.clientWidth = clientWidth;
    input.imageWidth = 640;
    input.imageHeight = 480;
    input.interactionMode = mode;
    input.imageCaption = "night-001.fit";
    return input;
}

TEST(ViewLayout, PictureAtTheRightWithDividersAndTexts) {
    const ViewLayout layout = layoutView(vga(1302));
    EXPECT_EQ(layout.background, (ViewRect{0, 0, 1302, 600}));
    EXPECT_EQ(layout.picture, (ViewRect{662, 0, 640, 480}));
    // The second line stands one column left of the picture at 662 and runs upwards, from 479 to
    // 0. The comparison covers the end points in order, so swapping them fails the test.
    EXPECT_EQ(layout.dividers, (std::vector<ViewLine>{{641, 0, 641, 479}, {661, 479, 661, 0}}));
    EXPECT_FALSE(layout.promptBand);
    EXPECT_EQ(layout.texts,
              (std::vector<ViewText>{{668, 486, "night-001.fit", captionColour, false},
                                     {6, 486, "Input window (640,480)", captionColour, false}}));
}

TEST(ViewLayout, NoDividersWhenNotWiderThanTwoImages) {
    // The limit is strict: 1280 is exactly 2 * 640 and gets no dividers, one column more gets
    // both.
    EXPECT_TRUE(layoutView(vga(1280)).dividers.empty());
    EXPECT_EQ(layoutView(vga(1281)).dividers.size(), 2u);
}

TEST(ViewLayout, PromptsReplaceTheCaption) {
    struct Case {
        int mode;
        const char* text;  // nullptr: the caption
        bool band;
    };
    const Case cases[] = {
        {0, nullptr, false},
        {1, nullptr, false},
        {2, "Click reference star or [skip]", false},
        {5, "Include image (F8) or [skip](F9)", false},
        {6, "Click to position guide cursor", true},
        {9, "Click'n'drag to expand cursor", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const ViewLayout layout = layoutView(vga(1302, c.mode));
        // front() on an empty vector is undefined, so the test stops here if there are no texts.
        ASSERT_FALSE(layout.texts.empty());
        const ViewText& first = layout.texts.front();
        EXPECT_EQ(first.text, c.text ? c.text : "night-001.fit");
        EXPECT_EQ(first.colour, c.text ? promptColour : captionColour);
        EXPECT_EQ(first.transparent, c.text != nullptr);
        EXPECT_EQ(layout.promptBand.has_value(), c.band);
        if (c.band) {
            // The band lies directly under the picture, with its left edge and width: y = 480 and
            // x = 1302 - 640 = 662.
            EXPECT_EQ(*layout.promptBand, (ViewRect{662, 480, 640, 40}));
        }
    }
}

TEST(ViewLayout, NoticesForTwainAndDisabledSaving) {
    ViewLayoutInput input = vga(1302);
    input.twainSource = true;
    input.imageSavingDisabled = true;
    const ViewLayout layout = layoutView(input);
    // The saving notice brings the count to two, which the plain layout above already reaches
    // without it, so one of the usual texts must give way here.
    ASSERT_EQ(layout.texts.size(), 2u);
    EXPECT_EQ(layout.texts[1],
              (ViewText{668, 6, "**Image saving is disabled**", captionColour, false}));

    common::CaptureSettings settings;
    settings.saveFits = false;
    EXPECT_TRUE(imageSavingDisabled(settings));
    // Either way of keeping images is enough: with FITS saving still off, autoAddFixed alone makes
    // the notice go away.
    settings.autoAddFixed = true;
    EXPECT_FALSE(imageSavingDisabled(settings));
}

TEST(ViewLayout, DrawingOrderFollowsTheHint) {
    EXPECT_TRUE(fillsBackground(0, 0));
    EXPECT_FALSE(fillsBackground(2, 0));
    EXPECT_FALSE(fillsBackground(0, 97));
    EXPECT_FALSE(fillsBackground(1, 98));
    // Hint 98 stops the ordinary fill but lets the stale-levels fill through, while 97 stops both.
    // A first argument of true stops this fill even at hint 0.
    EXPECT_TRUE(fillsBackgroundForStaleLevels(false, 98));
    EXPECT_FALSE(fillsBackgroundForStaleLevels(false, 97));
    EXPECT_FALSE(fillsBackgroundForStaleLevels(true, 0));
    EXPECT_FALSE(copiesPicture(98));
    EXPECT_TRUE(copiesPicture(99));
}

TEST(WindowFit, SizesAndCentresAroundTheImage) {
    WindowFitInput input;
    input.normal = {50, 70, 400, 300};
    input.desktopWidth = 1920;
    input.desktopHeight = 1080;
    input.imageWidth = 640;
    input.imageHeight = 480;
    // The width is two images plus 22, 2 * 640 + 22 = 1302, and the height 480 + 120 = 600.
    // Centring gives (1920 - 1302) / 2 = 309 and (1080 - 600) / 2 = 240.
    EXPECT_EQ(fitWindowRect(input), (ViewRect{309, 240, 1302, 600}));

    input.autoCentre = false;
    EXPECT_EQ(fitWindowRect(input), (ViewRect{50, 70, 1302, 600}));

    input.liveVideoWindow = false;
    // Without the live video window there is room for one image plus 10 columns: 640 + 10 = 650.
    EXPECT_EQ(fitWindowRect(input), (ViewRect{50, 70, 650, 600}));

    input.autoCentre = true;
    input.imageWidth = 4000;
    input.imageHeight = 3000;
    // 4000 + 10 columns exceed the desktop, so the size is cut to 1920 x 1080, and the centred
    // position becomes 0,0.
    EXPECT_EQ(fitWindowRect(input), (ViewRect{0, 0, 1920, 1080}));
}

TEST(WindowFit, LiveVideoWindow) {
    EXPECT_EQ(liveVideoRect(1302, 640, 480, 1920, 1080, true), (ViewRect{0, 0, 640, 480}));
    EXPECT_EQ(liveVideoRect(1302, 640, 480, 1920, 1080, false), (ViewRect{0, 0, 640, 480}));
    // 680 - 640 - 22 would leave 18 columns, but the expected width is 22. At 700 the same sum
    // gives 38 and is used as it is.
    EXPECT_EQ(liveVideoRect(680, 640, 480, 1920, 1080, false), (ViewRect{0, 0, 22, 480}));
    EXPECT_EQ(liveVideoRect(700, 640, 480, 1920, 1080, false), (ViewRect{0, 0, 38, 480}));
    // With the last argument true the client width does not limit the video: it may exceed 1302
    // and is cut at the desktop's 1920.
    EXPECT_EQ(liveVideoRect(1302, 2000, 480, 1920, 1080, true), (ViewRect{0, 0, 1920, 480}));
}

TEST(PixelReadout, PositionAndValueUnderThePointer) {
    auto mono = test::makeImage(3, 2, {1, 2, 3, 4, 5, -6});
    auto colour = test::makeImage(3, 2, {1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60},
                                  {-1, -2, -3, -4, -5, -6});
    auto invalid = mono;
    invalid.meta.imageValid = false;
    auto shortPlanes = mono;
    // The image still claims 3 x 2 pixels but its red plane holds two values, so pixel 2,1 at
    // index 1 * 3 + 2 = 5 must read as a dash and not past the end.
    shortPlanes.planeRed.resize(2);
    struct Case {
        const imagefiles::WorkingImage* image;
        int pointerX, pointerY;
        const char* expected;
    };
    // Client width 10: the image starts at x = 7.
    const Case cases[] = {
        {&mono, 7, 0, "0,0,1"},    {&mono, 9, 1, "2,1,-6"},       {&mono, 6, 0, "-1,0,-"},
        {&mono, 10, 0, "3,0,-"},   {&mono, 8, 2, "1,2,-"},        {&colour, 8, 1, "1,1,(5,50,-5)"},
        {&invalid, 7, 0, "0,0,-"}, {&shortPlanes, 9, 1, "2,1,-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixelReadoutText(*c.image, c.pointerX, c.pointerY, 10), c.expected);
}

}  // namespace
}  // namespace nj::app
