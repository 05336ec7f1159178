/*
 * Checks how a flat field is taken from an image or a file and divided out of a picture, and how a
 * captured image gets its dark and flat in turn. The flat's single plane and its mean are kept in
 * CalibrationState, so one flat can serve any picture of the same size. It must be set before
 * applyFlat can succeed. Failed checks return false, show a message and leave the pixels alone.
 */
#include "calibration/flatfield.h"

#include <gtest/gtest.h>

#include <limits>

#include "calibration/calibrationkernels.h"
#include "calibration/capturecalibration.h"
#include "calibration/darkframe.h"
#include "tests/calibration/calibrationtestsupport.h"
#include "tests/support/tempdir.h"

namespace nj::calibration {
namespace {

using test::makeImage;

struct FlatCase {
    std::int32_t pixel, flat;
    double mean;
    std::int32_t expected;
};

// Each pixel becomes pixel x mean / flat with the fraction cut toward zero: 1000 x 100 / 150 =
// 666.67 gives 666. A flat of zero or below cannot be divided by sensibly and yields 0, and
// results beyond 32 bits stop at the nearer limit.
TEST(FlatDivision, FollowsTheTruncatedRatioRule) {
    const FlatCase cases[] = {
        {1000, 50, 100, 2000},
        {1000, 150, 100, 666},
        {-1000, 150, 100, -666},  // toward zero, not down
        {1000, 0, 100, 0},
        {1000, -5, 100, 0},
        {77, 100, 100, 77},
        {2000000000, 1, 100, std::numeric_limits<std::int32_t>::max()},
        {-2000000000, 1, 100, std::numeric_limits<std::int32_t>::min()},
    };
    for (const FlatCase& c : cases) {
        std::int32_t pixel = c.pixel;
        applyFlatPlane(&pixel, &c.flat, c.mean, 1);
        EXPECT_EQ(pixel, c.expected) << c.pixel << " / " << c.flat << " mean " << c.mean;
    }
}

TEST(FlatDivision, BlockedLoopAgreesWithTheRuleOnEveryPixel) {
    std::vector<std::int32_t> plane, flat, expected;
    const double mean = 123.4;
    // 37 is prime, so a loop working in blocks of any size from 2 to 36 has pixels left over and
    // both of its parts are exercised.
    for (int i = 0; i < 37; ++i) {
        plane.push_back(i * 977 - 15000);
        // Every fifth flat value is zero or negative, which mixes the pixels that must become 0 in
        // among ordinary ones.
        flat.push_back(i % 5 == 0 ? -i : 10 + i * 7);
        // The comparison is exact, so the order of the arithmetic counts: multiplying by mean /
        // flat instead could round differently and cut to a neighbouring integer. For i = 1 this
        // is -14023 x 123.4 / 17 = -101790.48, hence -101790.
        expected.push_back(
            flat.back() > 0 ? static_cast<std::int32_t>(plane.back() * mean / flat.back()) : 0);
    }
    applyFlatPlane(plane.data(), flat.data(), mean, plane.size());
    EXPECT_EQ(plane, expected);
}

TEST(UseImageAsFlat, MeanOfAColourFlatIsThatOfTheSummedPlanes) {
    imagefiles::WorkingImage image = makeImage(2, 1, {10, 20}, {30, 40}, {50, 60});
    CalibrationState state;
    nj::test::TestHost host;
    ASSERT_TRUE(useImageAsFlat(image, state, host));
    // The planes are added pixel by pixel, 10 + 30 + 50 = 90 and 20 + 40 + 60 = 120, and the mean
    // of these sums is 105. Averaging the planes instead would change both by the same ratio.
    EXPECT_EQ(state.flatPlane, (imagefiles::Plane{90, 120}));
    EXPECT_DOUBLE_EQ(state.flatMean, 105.0);
    EXPECT_TRUE(state.flatPresent);
    EXPECT_EQ(host.logLines, std::vector<std::string>{"Flat defined as current image"});

    // The same flat and mean scale all three planes.
    imagefiles::WorkingImage light = makeImage(2, 1, {900, 1200}, {90, 120}, {0, 240});
    // Red gives 900 x 105 / 90 = 1050 and 1200 x 105 / 120 = 1050; the last blue pixel gives 240 x
    // 105 / 120 = 210.
    ASSERT_TRUE(applyFlat(light, state, host));
    EXPECT_EQ(light.planeRed, (imagefiles::Plane{1050, 1050}));
    EXPECT_EQ(light.planeGreen, (imagefiles::Plane{105, 105}));
    EXPECT_EQ(light.planeBlue, (imagefiles::Plane{0, 210}));
}

TEST(UseImageAsFlat, AnEvenFlatLeavesTheImageAlone) {
    imagefiles::WorkingImage flat = makeImage(3, 1, {400, 400, 400});
    CalibrationState state;
    nj::test::TestHost host;
    ASSERT_TRUE(useImageAsFlat(flat, state, host));
    imagefiles::WorkingImage light = makeImage(3, 1, {-7, 0, 123456});
    ASSERT_TRUE(applyFlat(light, state, host));
    EXPECT_EQ(light.planeRed, (imagefiles::Plane{-7, 0, 123456}));
}

TEST(ApplyFlat, EachFailedCheckShowsItsMessageAndLeavesTheImage) {
    imagefiles::WorkingImage light = makeImage(2, 1, {1000, 1000});
    CalibrationState state;
    nj::test::TestHost host;
    EXPECT_FALSE(applyFlat(light, state, host));
    imagefiles::WorkingImage flat = makeImage(1, 2, {50, 150});
    ASSERT_TRUE(useImageAsFlat(flat, state, host));
    // The size is wrong here as well, since the flat is 1 x 2 and the image 2 x 1. The message
    // about the missing image shows that validity is tested before the dimensions.
    light.meta.imageValid = false;
    EXPECT_FALSE(applyFlat(light, state, host));
    light.meta.imageValid = true;
    EXPECT_FALSE(applyFlat(light, state, host));
    EXPECT_EQ(host.messages, (std::vector<std::string>{
                                 "There is no flat field defined", "There is no image present",
                                 "The dimensions of the image do not match the "
                                 "dimensions of the flat field"}));
    EXPECT_EQ(light.planeRed, (imagefiles::Plane{1000, 1000}));
}

TEST(LoadFlatFile, TheFlatFileBecomesTheImageAndTheWindowFitsIt) {
    nj::test::TempDir dir;
    test::writeFits(makeImage(2, 1, {50, 150}), dir.file("flat.fit"));
    imagefiles::WorkingImage image = makeImage(4, 1, {1, 2, 3, 4});
    CalibrationState state;
    nj::test::TestHost host;
    ASSERT_TRUE(loadFlatFile(image, state, dir.file("flat.fit"), host));
    EXPECT_EQ(image.planeRed, (imagefiles::Plane{50, 150}));
    EXPECT_EQ(state.flatPlane, (imagefiles::Plane{50, 150}));
    EXPECT_DOUBLE_EQ(state.flatMean, 100.0);
    EXPECT_EQ(host.windowFits, (std::vector<std::pair<int, int>>{{2, 1}}));

    // A read that fails keeps the flat.
    EXPECT_FALSE(loadFlatFile(image, state, dir.file("missing.fit"), host));
    EXPECT_TRUE(state.flatPresent);
    EXPECT_EQ(state.flatPlane, (imagefiles::Plane{50, 150}));
}

TEST(CalibrateCapturedImage, SubtractsTheDarkThenDividesByTheFlatEvenWhileImageValidIsOff) {
    nj::test::TestHost host;
    CalibrationState state;
    imagefiles::WorkingImage image = makeImage(2, 1, {120, 120});
    imagefiles::WorkingImage dark = makeImage(2, 1, {20, 20});
    ASSERT_TRUE(useImageAsDark(dark, state, host));
    // The dark's pixels belong to the image and must be copied across; the flat needs no such step
    // because state holds its plane.
    image.darkRed = dark.darkRed;
    imagefiles::WorkingImage flat = makeImage(2, 1, {50, 150});
    ASSERT_TRUE(useImageAsFlat(flat, state, host));
    // With the display flag off, darkForSaving alone has to switch the subtraction on.
    state.darkForDisplay = false;
    state.darkForSaving = true;
    state.flatEnabled = true;
    image.meta.imageValid = false;  // images are not displayed during this capture

    // Dividing first would give 120 x 100 / 50 - 20 = 220 and 120 x 100 / 150 - 20 = 60, so the
    // expected 200 and 66 pin the order.
    calibrateCapturedImage(image, state, host);
    // (120 - 20) * 100 / 50 and (120 - 20) * 100 / 150: dark first, then flat.
    EXPECT_EQ(image.planeRed, (imagefiles::Plane{200, 66}));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(image.meta.imageValid);

    // The dark and the flat are still defined, so it is these two switches that keep the second
    // call from changing the pixels.
    state.darkForSaving = false;
    state.flatEnabled = false;
    calibrateCapturedImage(image, state, host);
    EXPECT_EQ(image.planeRed, (imagefiles::Plane{200, 66}));
}

}  // namespace
}  // namespace nj::calibration
