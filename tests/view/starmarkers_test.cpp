// The star markers over the displayed image, and the analysis commands
// that change the image on show, through the view.
#include <gtest/gtest.h>

#include "app/view/nightjarview.h"
#include "app/view/starmarkeroverlay.h"
#include "app/view/viewlayout.h"
#include "calibration/analysiscommands.h"
#include "calibration/fieldmatchcommands.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"
#include "tests/support/testimages.h"

namespace nj::app {
namespace {

TEST(StarMarkerOverlay, CrossesWithArmsOfFivePixelsAtEachStar) {
    calibration::StarMarkers markers;
    // Positions are in image pixels and 100 is the image's left edge in the client, so star (10,
    // 20) is centred on (110, 20). The second star lies on the image's left edge, and its arms run
    // on to x 95 without being clipped.
    markers.stars = {{10, 20, 0}, {0, 5, 0}};
    EXPECT_TRUE(starMarkerLines(markers, 100).empty()) << "not shown yet";
    markers.shown = true;
    EXPECT_EQ(starMarkerLines(markers, 100),
              (std::vector<ViewLine>{
                  {105, 15, 115, 25}, {115, 15, 105, 25}, {95, 0, 105, 10}, {105, 0, 95, 10}}));
}

TEST(StarMarkerOverlay, TheClearingHintGoesUnderTheCaption) {
    ViewLayoutInput input;
    input.clientWidth = 200;
    input.imageWidth = 100;
    input.imageHeight = 50;
    input.imageCaption = "m42.fit";
    input.twainSource = true;
    input.starMarkersShown = true;
    // The image begins at 200 - 100 = 100 and is 50 high; the caption sits 6 pixels in and 6
    // below, at (106, 56), and the hint follows 20 lower.
    EXPECT_EQ(layoutView(input).texts,
              (std::vector<ViewText>{{106, 56, "m42.fit", captionColour, false},
                                     {106, 76, "Click to clear stars", promptColour, false}}));
}

class StarViewTest : public ::testing::Test {
  protected:
    StarViewTest() : view(host) {
        view.captureSettings.imageDirectory = dir.dir();
        // Rows are stored one after another, so the pixel at x 20, y 15 has index 15 * 40 + 20.
        // The even background of 100 leaves one star to be found.
        imagefiles::Plane plane(40 * 30, 100);
        // A cross: a lone pixel gives its 3 x 3 neighbours the same smoothed value.
        plane[15 * 40 + 20] = 5000;
        for (int d : {-1, 1}) {
            plane[15 * 40 + 20 + d] = 2000;
            plane[(15 + d) * 40 + 20] = 2000;
        }
        view.image = test::makeImage(40, 30, plane);
    }
    test::TempDir dir;
    test::TestHost host;
    CNightjarView view;
};

TEST_F(StarViewTest, WindowedSearchShowsTheImageWaitsForTheCentreAndMarksTheStar) {
    // Set beforehand so that the check inside the pointer callback can see the command clear it.
    view.display.levelsValid = true;
    view.captureSettings.autoContrastMode = common::AutoContrastMode::all;
    // This runs while the command is waiting for the centre to be picked, the one moment at which
    // the waiting mode and the request to show the image afresh can be observed.
    host.queuePointer([this](int mode) {
        EXPECT_EQ(view.pointer.interactionMode, mode);
        EXPECT_FALSE(view.display.levelsValid);
        EXPECT_TRUE(view.display.autoContrastRequest);
        return host::PointerEvent{host::PointerAnswer::press, 20, 15, 20, 15};
    });
    view.runCommand(calibration::find16StarsWindowedKey);
    EXPECT_EQ(view.pointer.interactionMode, host::modeIdle);
    EXPECT_TRUE(view.starMarkers.shown);
    ASSERT_EQ(view.starMarkers.stars.size(), 1u);
    EXPECT_EQ(view.starMarkers.stars[0].x, 20);
    EXPECT_TRUE(host.logged("Image window scanned for stars"));

    // Counted just before the click, so the checks see the redraws caused by clicking and not
    // those of the search.
    const std::size_t redraws = host.redraws.size();
    view.imageClicked();
    EXPECT_FALSE(view.starMarkers.shown);
    EXPECT_EQ(host.redraws.size(), redraws + 1);
    view.imageClicked();
    EXPECT_EQ(host.redraws.size(), redraws + 1) << "nothing left to clear";
}

TEST_F(StarViewTest, MatchingTheFieldsShowsTheImageAgain) {
    view.display.levelsValid = true;
    view.runCommand(calibration::matchCsThenBmesKey);
    EXPECT_FALSE(view.display.levelsValid);
    EXPECT_EQ(host.logLines.back(), "Fields matched");
    view.image.meta.imageValid = false;
    // The combined command needs a valid image, while matchCsKey stays available without one.
    EXPECT_FALSE(view.commandState(calibration::matchCsThenBmesKey).enabled);
    EXPECT_TRUE(view.commandState(calibration::matchCsKey).enabled);
}

}  // namespace
}  // namespace nj::app
