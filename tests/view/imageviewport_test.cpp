// Zoom and scrolling of the image view: what is shown where, and how view
// points map to image pixels at any zoom.
#include "app/view/imageviewport.h"

#include <gtest/gtest.h>

namespace nj::app {
namespace {

ViewportInput view(int clientWidth, int clientHeight, int imageWidth, int imageHeight) {
    return {clientWidth, clientHeight, imageWidth, imageHeight};
}

TEST(ImageViewport, AnImageThatFitsIsShownWholeAtOneToOneAsWithoutZoom) {
    const ImagePlacement p = placeImage({}, view(1302, 560, 640, 480));
    EXPECT_TRUE(p.identity());
    EXPECT_EQ(p.left, 1302 - 640);
    EXPECT_EQ(p.imageX(p.left + 38), 38);
    EXPECT_EQ(p.viewX(38), p.left + 38);
    EXPECT_EQ(p.imageY(95), 95);
    EXPECT_EQ(p.maxScrollX, 0);
}

TEST(ImageViewport, FitShrinksALargeImageWhole) {
    const ImagePlacement p = placeImage({}, view(1280, 800, 3000, 2000));
    EXPECT_DOUBLE_EQ(p.zoom, (800.0 - captionRoom) / 2000);
    EXPECT_EQ(p.shownHeight, 800 - captionRoom);
    EXPECT_EQ(p.maxScrollX, 0);
    EXPECT_EQ(p.maxScrollY, 0);
    EXPECT_EQ(p.left + p.shownWidth, 1280);  // right-aligned
    // Each view pixel stands for about 2.6 image pixels; the last ones reach the far edge.
    EXPECT_EQ(p.imageX(p.left), 0);
    EXPECT_GE(p.imageX(1279), 2999 - 3);
    EXPECT_GE(p.imageY(p.shownHeight - 1), 1999 - 3);
    EXPECT_LT(p.imageY(p.shownHeight - 1), 2000);
}

// However the fitting zoom rounds, a whole image has nothing to scroll.
TEST(ImageViewport, AFittedImageNeverScrolls) {
    for (int height = 300; height < 1100; height += 7)
        for (const int width : {640, 1000, 1266, 1280, 1917}) {
            const ImagePlacement p = placeImage({}, view(width, height, 3000, 2000));
            ASSERT_EQ(p.maxScrollX, 0) << width << "x" << height;
            ASSERT_EQ(p.maxScrollY, 0) << width << "x" << height;
        }
}

TEST(ImageViewport, AtOneToOneTheFarCornerIsReachedByScrolling) {
    ImageViewport viewport;
    viewport.fit = false;
    viewport.zoom = 1.0;
    viewport.scrollX = 100000;  // held to the far edge
    viewport.scrollY = 100000;
    const ImagePlacement p = placeImage(viewport, view(1280, 800, 3000, 2000));
    EXPECT_EQ(p.shownWidth, 1280);
    EXPECT_EQ(p.shownHeight, 800 - captionRoom);
    EXPECT_EQ(p.scrollX, 3000 - 1280);
    EXPECT_EQ(p.scrollY, 2000 - (800 - captionRoom));
    EXPECT_EQ(p.imageX(1279), 2999);
    EXPECT_EQ(p.imageY(p.shownHeight - 1), 1999);
    EXPECT_EQ(p.viewX(2999), 1279);
}

// A click under the shown picture is under the image at every zoom, and one
// left of it stays outside the image even when the image is scrolled.
TEST(ImageViewport, PointsUnderAndLeftOfThePictureStayOutsideTheImage) {
    for (const double zoom : {0.25, 0.5, 1.0, 2.0, 4.0}) {
        SCOPED_TRACE(zoom);
        ImageViewport viewport{false, zoom, 40, 30};
        const ImagePlacement p = placeImage(viewport, view(900, 500, 400, 300));
        EXPECT_EQ(p.imageY(p.shownHeight + 5), 300 + 5);
        EXPECT_EQ(p.viewY(300 + 5), p.shownHeight + 5);
        if (p.left > 0) {
            EXPECT_LT(p.imageX(p.left - 1), 0);
        }
        // An image pixel on screen maps back to itself, or below 1:1 to one
        // of the pixels that share its view pixel.
        const int x = p.scrollX + p.pageX / 2;
        const int y = p.scrollY + p.pageY / 2;
        const int shared = zoom < 1 ? static_cast<int>(1 / zoom) : 0;
        EXPECT_NEAR(p.imageX(p.viewX(x)), x, shared);
        EXPECT_NEAR(p.imageY(p.viewY(y)), y, shared);
        if (zoom >= 1) {
            EXPECT_EQ(p.imageX(p.viewX(x)), x);
        }
    }
}

TEST(ImageViewport, TwoToOneShowsEachPixelTwice) {
    ImageViewport viewport{false, 2.0, 10, 20};
    const ImagePlacement p = placeImage(viewport, view(400, 300, 640, 480));
    EXPECT_EQ(p.imageX(p.left), 10);
    EXPECT_EQ(p.imageX(p.left + 1), 10);
    EXPECT_EQ(p.imageX(p.left + 2), 11);
    EXPECT_EQ(p.imageY(3), 21);
    EXPECT_EQ(p.viewLength(10), 20);
}

TEST(ImageViewport, ZoomStepsGoThroughTheLevels) {
    struct Case {
        double from;
        int steps;
        double to;
    };
    for (const Case c :
         {Case{0.386, 1, 0.5}, Case{0.386, -1, 0.25}, Case{1.0, 1, 2.0}, Case{1.0, -2, 0.25},
          Case{4.0, 1, 4.0}, Case{0.25, -1, 0.25}, Case{0.5, 2, 2.0}}) {
        EXPECT_DOUBLE_EQ(steppedZoom(c.from, c.steps), c.to) << c.from << " " << c.steps;
    }
}

TEST(ImageViewport, ZoomingKeepsThePointUnderThePointer) {
    ImageViewport viewport;
    const ViewportInput input = view(1280, 800, 3000, 2000);
    const ImagePlacement fit = placeImage(viewport, input);
    const int viewX = fit.left + 200;
    const int viewY = 300;
    const int imageX = fit.imageX(viewX);
    const int imageY = fit.imageY(viewY);
    zoomAround(viewport, input, 1.0, viewX, viewY);
    const ImagePlacement p = placeImage(viewport, input);
    EXPECT_FALSE(viewport.fit);
    EXPECT_NEAR(p.imageX(viewX), imageX, 1);
    EXPECT_NEAR(p.imageY(viewY), imageY, 1);
}

}  // namespace
}  // namespace nj::app
