/*
 * Checks how frames are added into drift planes, which are larger than the image by the distance
 * it travels during one exposure. allocateDriftPlanes derives the size and origin from the rates,
 * addDibFrame places each frame at an offset, and driftToImage finally copies the planes back into
 * the image. Planes hold the top row first, frames the bottom row first.
 */
#include <gtest/gtest.h>

#include "capture/imageops.h"

namespace nj::capture {
namespace {

using namespace nj::imagefiles;

// Drift rates in pixels per minute with the frame rate and count, and the plane size and origin
// they must lead to.
struct DriftSizeCase {
    double rateX, rateY, framesPerMinute;
    int framesPerImage;
    int width, height, originX, originY;  // of the drift planes, for a 20 x 10 image
};

class DriftPlaneSize : public testing::TestWithParam<DriftSizeCase> {};

TEST_P(DriftPlaneSize, GrowsByTheTravelOfOneImage) {
    const DriftSizeCase& c = GetParam();
    WorkingImage image;
    image.imageWidth = 20;
    image.imageHeight = 10;
    image.colourImages = true;
    const DriftSettings drift{true, c.rateX, c.rateY, c.framesPerMinute};
    // The travel is rate * framesPerImage / framesPerMinute with the fraction dropped, and its
    // size is added to the image. A negative rate also moves the origin by that amount, so the
    // offsets do not start below zero.
    ASSERT_EQ(allocateDriftPlanes(image, drift, c.framesPerImage), AllocFailure::none);
    EXPECT_EQ(image.driftWidth, c.width);
    EXPECT_EQ(image.driftHeight, c.height);
    EXPECT_EQ(image.driftOriginX, c.originX);
    EXPECT_EQ(image.driftOriginY, c.originY);
    for (int ch = red; ch <= blue; ++ch) {
        EXPECT_EQ(image.driftPlane(ch).size(), std::size_t(c.width * c.height));
    }
}

// In the third case 3 frames at 2 per minute last 1.5 minutes: -3.5 gives 5.25, so width 25 and
// origin 5, and 4 gives 6, so height 16. In the last case the travel is below one pixel and the
// size stays 20 x 10.
INSTANTIATE_TEST_SUITE_P(Rates, DriftPlaneSize,
                         testing::Values(DriftSizeCase{10, 0, 1, 3, 50, 10, 0, 0},
                                         DriftSizeCase{-10, -2.5, 1, 3, 50, 17, 30, 7},
                                         DriftSizeCase{-3.5, 4, 2, 3, 25, 16, 5, 0},
                                         DriftSizeCase{-1, 1, 3, 2, 20, 10, 0, 0}));

// No travel can be computed from a frame rate of 0, so the call reports a failure on the first
// plane and leaves it empty.
TEST(DriftPlaneSizeLimits, ZeroFrameRateIsRefused) {
    WorkingImage image;
    image.imageWidth = 20;
    image.imageHeight = 10;
    EXPECT_EQ(allocateDriftPlanes(image, {true, 1, 1, 0}, 3), AllocFailure::driftRed);
    EXPECT_TRUE(image.driftRed.empty());
}

// A 3 x 2 monochrome image whose pixel (x, y) is 10 * y + x + 1, added into
// 4 x 3 drift planes.
class DriftAdding : public testing::Test {
  protected:
    void SetUp() override {
        image_.imageWidth = 3;
        image_.imageHeight = 2;
        ASSERT_EQ(allocateImage(image_, false), AllocFailure::none);
        image_.driftWidth = 4;
        image_.driftHeight = 3;
        ASSERT_TRUE(reallocate(image_.driftRed, 12));
        // Sums start at zero, so the planes expected below show just what the frames add.
        clearImage(image_, true);
        frame_.width = 3;
        frame_.height = 2;
        frame_.bitsPerPixel = 8;
        frame_.pixels = {11, 12, 13, 1, 2, 3};  // bottom row first
    }
    WorkingImage image_;
    DibFrame frame_;
};

// Image pixel (0, 0), the value 1, goes to column 1 of row 1, which is element 1 * 4 + 1 = 5.
TEST_F(DriftAdding, FrameLandsAtItsOffset) {
    ASSERT_TRUE(addDibFrame(image_, frame_, DriftOffset{1, 1}));
    EXPECT_EQ(image_.driftRed, (Plane{0, 0, 0, 0,  //
                                      0, 1, 2, 3,  //
                                      0, 11, 12, 13}));
}

// At (-1, -1) only 12 and 13 of the lower row remain, moved to the top left corner. At (2, 2) only
// 1 and 2 of the upper row fit, in the bottom right corner.
TEST_F(DriftAdding, PixelsOutsideThePlanesAreDroppedNotWrapped) {
    ASSERT_TRUE(addDibFrame(image_, frame_, DriftOffset{-1, -1}));
    ASSERT_TRUE(addDibFrame(image_, frame_, DriftOffset{2, 2}));
    EXPECT_EQ(image_.driftRed, (Plane{12, 13, 0, 0,  //
                                      0, 0, 0, 0,    //
                                      0, 0, 1, 2}));
}

// At offset (2, 0) the value 3 would fall on column 4, which in memory is the first element of the
// next row. Had it been added there, that element would be 6, not the 3 that the second frame puts
// there.
TEST_F(DriftAdding, PixelsPastASideEdgeDoNotEnterTheNeighbourRow) {
    ASSERT_TRUE(addDibFrame(image_, frame_, DriftOffset{2, 0}));
    ASSERT_TRUE(addDibFrame(image_, frame_, DriftOffset{-2, 1}));
    EXPECT_EQ(image_.driftRed, (Plane{0, 0, 1, 2,    //
                                      3, 0, 11, 12,  //
                                      13, 0, 0, 0}));
}

TEST(DriftPlacement, TenPixelsPerMinuteMovesAFrameThreeMinutesLaterBy30) {
    WorkingImage image;
    image.imageWidth = 20;
    image.imageHeight = 4;
    image.colourImages = true;
    ASSERT_EQ(allocateImage(image, false), AllocFailure::none);
    ASSERT_EQ(allocateDriftPlanes(image, {true, 10, 0, 1}, 3), AllocFailure::none);
    clearImage(image, true);

    DibFrame frame;
    frame.width = 20;
    frame.height = 4;
    frame.bitsPerPixel = 24;
    frame.pixels.assign(20 * 4 * 3, 0);
    // The frame counts rows from the bottom, so image row 1 of 4 is row 2: pixel 42, whose red
    // byte is at 42 * 3 + 2 = 128.
    const std::size_t star = (3 - 1) * 20 + 2;  // image pixel (2, 1), file row 2
    frame.pixels[star * 3 + 2] = 200;           // red byte

    ASSERT_TRUE(addDibFrame(image, frame, DriftOffset{image.driftOriginX, 0}));
    // 3 minutes at 10 pixels with an origin of 0 give 30, so the star moves from column 2 to
    // column 32 of the 50 columns.
    const int afterThreeMinutes = static_cast<int>(3.0 * 10 + image.driftOriginX);
    ASSERT_TRUE(addDibFrame(image, frame, DriftOffset{afterThreeMinutes, 0}));
    const int w = image.driftWidth;
    EXPECT_EQ(image.driftRed[1 * w + 2], 200);
    EXPECT_EQ(image.driftRed[1 * w + 32], 200);
    EXPECT_EQ(image.driftGreen[1 * w + 32], 0);
}

TEST(DriftToImage, CopiesTheTopLeftOfTheDriftPlanesAndFreesThem) {
    WorkingImage image;
    image.imageWidth = 3;
    image.imageHeight = 2;
    ASSERT_EQ(allocateImage(image, false), AllocFailure::none);
    image.driftWidth = 4;
    image.driftHeight = 3;
    // Rows are four elements long here and three in the image, so the fourth element of a row,
    // such as 3, is skipped.
    image.driftRed = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    driftToImage(image);
    EXPECT_EQ(image.planeRed, (Plane{0, 1, 2, 4, 5, 6}));
    EXPECT_TRUE(image.driftRed.empty());
    EXPECT_EQ(image.imageWidth, 3);
}

TEST(DriftToImage, ElementsBeyondTheDriftPlanesBecomeZero) {
    WorkingImage image;
    image.imageWidth = 3;
    image.imageHeight = 2;
    ASSERT_EQ(allocateImage(image, false), AllocFailure::none);
    // Filled with -1 so that a zero in the result must have been written.
    image.planeRed.assign(6, -1);
    image.driftWidth = 2;
    image.driftHeight = 2;
    image.driftRed = {1, 2, 3, 4};
    driftToImage(image);
    // Elements are taken at y * 2 + x. Column 2 therefore reads on into the next row, giving 3 in
    // the upper row, and only index 4, past the end, becomes 0.
    EXPECT_EQ(image.planeRed, (Plane{1, 2, 3, 3, 4, 0}));
}

}  // namespace
}  // namespace nj::capture
