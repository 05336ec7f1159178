/*
 * Checks how a dark frame is taken from an image or a file, then scaled, offset, subtracted and
 * previewed. The dark's pixels sit in the WorkingImage beside the picture planes, while its size
 * and flags sit in CalibrationState, so the two have to agree. A dark must be set through
 * useImageAsDark or loadDarkFile before offsetting or subtracting can succeed. Refusals come back
 * as false, and those of subtractDark also leave a message in the TestHost.
 */
#include "calibration/darkframe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "calibration/calibrationkernels.h"
#include "tests/calibration/calibrationtestsupport.h"
#include "tests/support/tempdir.h"

namespace nj::calibration {
namespace {

using test::makeImage;
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

struct SubtractCase {
    std::int32_t image, dark, expected;
};

// The rule is image minus dark, held between 0 and the largest 32-bit value. So 100 - 150 gives 0
// rather than -50, and 0 - int32Min, which is 2147483648, gives 2147483647. A plain 32-bit
// subtraction would overflow there before any limit could act.
TEST(DarkSubtraction, FollowsTheClampedDifferenceRule) {
    const SubtractCase cases[] = {
        {100, 100, 0},
        {100, 150, 0},
        {150, 100, 50},
        {-5, -10, 5},
        {-10, -5, 0},
        {0, int32Min, int32Max},  // would overflow
        {int32Max, -1, int32Max},
        {int32Min, int32Min, 0},
    };
    // Enough pixels to go through both the blocked loop and its remainder.
    std::vector<std::int32_t> image, dark;
    // Eight cases taken three times make 24 pixels in table order, which is what lets the check
    // below find the case of a pixel as i % 8.
    for (int repeat = 0; repeat < 3; ++repeat)
        for (const SubtractCase& c : cases) {
            image.push_back(c.image);
            dark.push_back(c.dark);
        }
    subtractDarkPlane(image.data(), dark.data(), image.size());
    for (std::size_t i = 0; i < image.size(); ++i) {
        const SubtractCase& c = cases[i % std::size(cases)];
        EXPECT_EQ(image[i], c.expected) << "image " << c.image << " dark " << c.dark;
    }
}

struct ScaleCase {
    std::int32_t value;
    double factor;
    std::int32_t expected;
};

TEST(DarkScaling, TruncatesTowardZeroAndStaysInRange) {
    const ScaleCase cases[] = {
        {7, 0.5, 3},
        {-7, 0.5, -3},
        {7, 1.0, 7},
        {100, 1.999, 199},
        {-1, 0.9, 0},
        {int32Max, 2.0, int32Max},
        {int32Min, 2.0, int32Min},
    };
    for (const ScaleCase& c : cases) {
        imagefiles::WorkingImage image = makeImage(1, 1, {c.value});
        CalibrationState state;
        nj::test::TestHost host;
        // scaleDark changes the stored dark itself, so a fresh image and state per case keep one
        // factor from being applied on top of the last.
        ASSERT_TRUE(useImageAsDark(image, state, host));
        ASSERT_TRUE(scaleDark(image, state, c.factor));
        EXPECT_EQ(image.darkRed[0], c.expected) << c.value << " x " << c.factor;
    }
}

TEST(DarkScaling, ScalesAllThreePlanesOfAColourDarkAndRefusesNonFiniteFactors) {
    imagefiles::WorkingImage image = makeImage(1, 1, {10}, {20}, {-30});
    CalibrationState state;
    nj::test::TestHost host;
    ASSERT_TRUE(useImageAsDark(image, state, host));
    // The infinite factor must be refused before a plane is touched: the halves checked below come
    // out right only if 10, 20 and -30 are still in place.
    EXPECT_FALSE(scaleDark(image, state, std::numeric_limits<double>::infinity()));
    ASSERT_TRUE(scaleDark(image, state, 0.5));
    EXPECT_EQ(image.darkRed[0], 5);
    EXPECT_EQ(image.darkGreen[0], 10);
    EXPECT_EQ(image.darkBlue[0], -15);
}

TEST(DarkOffset, AddsToEveryPlaneOnlyWhileADarkIsPresent) {
    imagefiles::WorkingImage image = makeImage(2, 1, {10, -10}, {0, 1}, {2, 3});
    CalibrationState state;
    nj::test::TestHost host;
    EXPECT_FALSE(offsetDark(image, state, 5));
    ASSERT_TRUE(useImageAsDark(image, state, host));
    // Unlike subtraction, the offset has no floor at 0: 10 - 20 stays -10 and -10 - 20 stays -30.
    ASSERT_TRUE(offsetDark(image, state, -20));
    EXPECT_EQ(image.darkRed, (imagefiles::Plane{-10, -30}));
    EXPECT_EQ(image.darkGreen, (imagefiles::Plane{-20, -19}));
    EXPECT_EQ(image.darkBlue, (imagefiles::Plane{-18, -17}));
}

TEST(UseImageAsDark, CopiesThePlanesSetsTheFlagsAndLogs) {
    imagefiles::WorkingImage image = makeImage(2, 1, {1, 2}, {3, 4}, {5, 6});
    CalibrationState state;
    state.darkForSaving = true;
    nj::test::TestHost host;
    ASSERT_TRUE(useImageAsDark(image, state, host));
    EXPECT_TRUE(state.darkPresent);
    EXPECT_TRUE(state.darkForDisplay);
    EXPECT_FALSE(state.darkForSaving);
    EXPECT_EQ(state.darkWidth, 2);
    EXPECT_EQ(state.darkHeight, 1);
    EXPECT_EQ(image.darkGreen, image.planeGreen);
    EXPECT_EQ(image.darkBlue, image.planeBlue);
    EXPECT_EQ(host.logLines, std::vector<std::string>{"Dark set to current image"});

    // An image whose planes were released by a failed load is no dark.
    imagefiles::WorkingImage empty;
    CalibrationState untouched;
    EXPECT_FALSE(useImageAsDark(empty, untouched, host));
    EXPECT_FALSE(untouched.darkPresent);
}

class SubtractDarkChecks : public ::testing::Test {
  protected:
    imagefiles::WorkingImage image = makeImage(2, 1, {150, 100});
    CalibrationState state;
    nj::test::TestHost host;
};

TEST_F(SubtractDarkChecks, EachFailedCheckShowsItsMessageAndLeavesTheImage) {
    EXPECT_FALSE(subtractDark(image, state, host));
    imagefiles::WorkingImage dark = makeImage(2, 1, {100, 150});
    ASSERT_TRUE(useImageAsDark(dark, state, host));
    // The call above put the dark's size into state but its pixels into the other image, so the
    // pixels are copied over by hand.
    image.darkRed = dark.darkRed;

    image.meta.imageValid = false;
    EXPECT_FALSE(subtractDark(image, state, host));
    image.meta.imageValid = true;
    // 1 x 2 holds as many pixels as 2 x 1, so comparing pixel counts would let this through; width
    // and height must each match.
    state.darkWidth = 1;
    state.darkHeight = 2;
    EXPECT_FALSE(subtractDark(image, state, host));
    EXPECT_EQ(host.messages, (std::vector<std::string>{
                                 "There is no dark field defined", "There is no image present",
                                 "The dimensions of the image do not match the dimensions of "
                                 "the dark image"}));
    EXPECT_EQ(image.planeRed, (imagefiles::Plane{150, 100}));

    state.darkWidth = 2;
    state.darkHeight = 1;
    EXPECT_TRUE(subtractDark(image, state, host));
    EXPECT_EQ(image.planeRed, (imagefiles::Plane{50, 0}));
}

TEST_F(SubtractDarkChecks, AMonochromeDarkUnderAColourImageIsAMismatchNotACrash) {
    ASSERT_TRUE(useImageAsDark(image, state, host));
    // The dark was taken while the image held red alone. Width and height still agree now, so the
    // refusal has to come from green and blue having no dark behind them.
    image.colourImages = true;
    image.planeGreen = {1, 1};
    image.planeBlue = {1, 1};
    EXPECT_FALSE(subtractDark(image, state, host));
    EXPECT_EQ(host.messages.back(),
              "The dimensions of the image do not match the dimensions of the dark image");
}

// For display the difference keeps its sign: 100 - 150 shows as -50, where subtractDark would
// store 0. With the flag off or the sizes unequal, the plain pixel value 100 comes back.
TEST(DarkForDisplay, ShowsTheDifferenceWithoutTheClampOnlyWhileOnAndMatching) {
    imagefiles::WorkingImage image = makeImage(2, 1, {100, 150});
    CalibrationState state;
    nj::test::TestHost host;
    imagefiles::WorkingImage dark = makeImage(2, 1, {150, 100});
    ASSERT_TRUE(useImageAsDark(dark, state, host));
    image.darkRed = dark.darkRed;
    EXPECT_EQ(darkForDisplayValue(image, state, imagefiles::red, 0), -50);
    EXPECT_EQ(darkForDisplayValue(image, state, imagefiles::red, 1), 50);
    state.darkForDisplay = false;
    EXPECT_EQ(darkForDisplayValue(image, state, imagefiles::red, 0), 100);
    state.darkForDisplay = true;
    image.imageWidth = 1;  // the image changed size under the dark
    image.imageHeight = 2;
    EXPECT_EQ(darkForDisplayValue(image, state, imagefiles::red, 0), 100);
}

TEST(LoadDarkFile, TheDarkFileBecomesTheImageAndAFailedLoadKeepsThePreviousDark) {
    nj::test::TempDir dir;
    nj::test::TestHost host;
    test::writeFits(makeImage(2, 1, {7, 8}), dir.file("dark.fit"));

    imagefiles::WorkingImage image = makeImage(3, 1, {1, 2, 3});
    CalibrationState state;
    ASSERT_TRUE(loadDarkFile(image, state, dir.file("dark.fit"), host));
    EXPECT_EQ(image.planeRed, (imagefiles::Plane{7, 8}));
    EXPECT_EQ(image.darkRed, (imagefiles::Plane{7, 8}));
    EXPECT_EQ(state.darkWidth, 2);
    EXPECT_TRUE(state.darkForDisplay);
    EXPECT_TRUE(host.logLines.empty());

    // After a failed read the previous dark stays in use. Nothing is checked about the picture
    // planes here, so this test gives no assurance about them.
    EXPECT_FALSE(loadDarkFile(image, state, dir.file("missing.fit"), host));
    EXPECT_TRUE(state.darkPresent);
    EXPECT_EQ(image.darkRed, (imagefiles::Plane{7, 8}));
}

}  // namespace
}  // namespace nj::calibration
