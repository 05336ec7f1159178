/*
 * Checks the merging of exposures of different length into one image of extended range, first
 * through its building blocks (crossover levels, weights, pedestal) and then through LogCombine on
 * generated FITS files. The LogMerge fixture makes a scene whose true flux is known for every
 * pixel, so a merged value can be compared with pedestal + flux * longest exposure. As in the
 * command itself, the files come from the open dialog and the result goes to the save dialog, so
 * the answers to both are queued on the host before each merge. The last test covers the setup
 * dialog for the crossover settings.
 */
#include "stacking/logcombine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "stacking/stackingdialogs.h"
#include "tests/stacking/stackingtestsupport.h"
#include "tests/support/tempdir.h"

namespace nj::stacking {
namespace {

// With 100 x 100 pixels the ramps below run over 10000 values, which makes shares of the pixels
// easy to read off.
constexpr int side = 100;

TEST(CrossoverLevels, FollowTheHalvingSearch) {
    const LogCombineSettings defaults;
    // A flat plane has no spread, so both levels meet at 101, one above its only value.
    EXPECT_EQ(crossoverLevels(std::vector<std::int32_t>(side * side, 100), side, side, defaults),
              (CrossoverLevels{101, 101}));
    std::vector<std::int32_t> ramp(side * side);
    for (int i = 0; i < side * side; ++i) ramp[i] = i;
    // On the ramp 0..9999, 4500 pixels lie at or below 4499 and 9500 at or below 9499, that is 45
    // and 95 percent.
    EXPECT_EQ(crossoverLevels(ramp, side, side, defaults), (CrossoverLevels{4499, 9499}));
}

TEST(ExposureWeight, HalfAtTheHighLevelOfTheLongestExposure) {
    // The arguments of exposureWeight are the pixel level, the position of the exposure from
    // shortest to longest, and their number. The longest one fades out above the high level and
    // the shortest fades out below the low level, while the middle one keeps nearly full weight
    // between the two. The limits at 9000 and 500 also fix how steep the fading must be.
    const CrossoverLevels levels{1000, 8000};
    EXPECT_DOUBLE_EQ(exposureWeight(8000, 2, 3, levels), 0.5);
    EXPECT_DOUBLE_EQ(exposureWeight(1000, 0, 3, levels), 0.5);
    EXPECT_GT(exposureWeight(4000, 1, 3, levels), 0.99);
    EXPECT_LT(exposureWeight(9000, 2, 3, levels), 0.01);
    EXPECT_LT(exposureWeight(500, 0, 3, levels), 0.01);
}

TEST(Pedestal, TheLevelOfTheLineAtNoExposureAndNoneForEqualExposures) {
    EXPECT_EQ(pedestalLevel({1, 4, 16}, {{110, 0}, {140, 0}, {260, 0}}), 100);
    // Equal exposure times give the line no slope, so there is no pedestal to report.
    EXPECT_EQ(pedestalLevel({2, 2}, {{110, 0}, {140, 0}}), std::nullopt);
}

// A scene of fluxes 0 .. 2000 ADU/s over a pedestal of 100, saturating at
// 30000; the shortest exposure is noisy in its faint pixels.
class LogMerge : public ::testing::Test {
  protected:
    static constexpr double pedestal = 100;
    static constexpr double saturation = 30000;
    // Flux rises with the pixel index, from 0 to 1999.8, so an index tells at once whether a pixel
    // is faint or bright. At 16 s saturation starts at index 9344, since (30000 - 100) / 16 =
    // 1868.75.
    static double flux(int i) { return i / 5.0; }
    std::string exposure(double seconds, bool noisy) {
        std::vector<std::int32_t> plane(side * side);
        for (int i = 0; i < side * side; ++i) {
            double v = pedestal + flux(i) * seconds;
            // The noise alternates by 50 up and down on the first 500 pixels. Scaled from 1 s to
            // 16 s it would grow to 800, far beyond the tolerance of 2 used in the test.
            if (noisy && flux(i) < 100) v += i % 2 ? 50 : -50;
            plane[i] = static_cast<std::int32_t>(std::min(v, saturation));
        }
        // The name holds whole seconds only, so a second call with the same time overwrites the
        // first file and returns the same path.
        const std::string path = dir.file("e" + std::to_string(static_cast<int>(seconds)) + ".fit");
        test::writeFits(test::monoImage(plane, side, side, seconds), path);
        return path;
    }
    // One plane of the scene at the given exposure, its fluxes scaled by gain.
    static std::vector<std::int32_t> planeAt(double seconds, double gain, bool noisy) {
        std::vector<std::int32_t> plane(side * side);
        for (int i = 0; i < side * side; ++i) {
            // The gain scales the flux but neither the pedestal nor the noise, and the faint limit
            // uses the unscaled flux, so the same pixels are noisy in every plane.
            double v = pedestal + gain * flux(i) * seconds;
            if (noisy && flux(i) < 100) v += i % 2 ? 50 : -50;
            plane[i] = static_cast<std::int32_t>(std::min(v, saturation));
        }
        return plane;
    }
    // A colour set: the "(red)" name of its three files.
    std::string colourExposure(double seconds, const double (&gains)[3], const std::string& name) {
        const std::string path =
            dir.file(name + std::to_string(static_cast<int>(seconds)) + ".fit");
        // The red plane comes in through monoImage and the other two are added below. Only
        // exposures shorter than 2 s are noisy, which here means the 1 s one.
        imagefiles::WorkingImage set =
            test::monoImage(planeAt(seconds, gains[0], seconds < 2), side, side, seconds);
        set.colourImages = true;
        set.planeGreen = planeAt(seconds, gains[1], seconds < 2);
        set.planeBlue = planeAt(seconds, gains[2], seconds < 2);
        test::writeFits(set, path);
        return dir.file(name + std::to_string(static_cast<int>(seconds)) + "(red).fit");
    }
    CombineContext context() {
        CombineContext c{host, image, alignment, pointer};
        c.imageDirectory = dir.dir();
        return c;
    }

    nj::test::TempDir dir;
    nj::test::TestHost host;
    imagefiles::WorkingImage image;
    AlignmentSettings alignment;
    PointerState pointer;
};

TEST_F(LogMerge, SaturatedAndNoisyPixelsComeFromTheRightExposure) {
    // Given 4 s, 1 s, 16 s: merged in the order 1, 4, 16 and scaled to 16 s.
    const std::vector<std::string> paths{exposure(4, false), exposure(1, true),
                                         exposure(16, false)};
    host.answerOpenFile(paths);
    host.answerSaveFile(dir.file("hdr.fit"));
    // The files are handed over as 4, 1, 16 s; the expected log lines show the merge sorting them
    // by exposure time.
    LogCombineSettings settings;
    settings.highCrossover = 90;
    auto c = context();
    const LogOutcome outcome = LogCombine(logFixed, c, settings);
    ASSERT_TRUE(outcome.imageChanged);
    EXPECT_EQ(host.logLines, (std::vector<std::string>{"Added " + paths[1], "Added " + paths[0],
                                                       "Added " + paths[2]}));
    for (int i = 0; i < side * side; ++i) {
        const double truth = pedestal + flux(i) * 16;
        // Pixels that are neither faint nor saturated at 16 s are not checked here.
        if (flux(i) < 100) {
            // Faint: from the long exposure, not the noisy short one.
            ASSERT_NEAR(image.planeRed[i], truth, 2) << i;
        } else if (truth > saturation) {
            // Saturated at 16 s: taken from the short exposures, beyond the limit.
            ASSERT_NEAR(image.planeRed[i], truth, truth * 0.005) << i;
            // The brightest true value is about 32097, so the merged plane must not be cut off at
            // the saturation of a single exposure.
            ASSERT_GT(image.planeRed[i], saturation) << i;
        }
    }
    // Dialog 0 was the open dialog, so the save dialog is number 1.
    EXPECT_EQ(host.fileDialogs[1].title, "Save image (sum of 3) to FITS");
    EXPECT_TRUE(std::filesystem::exists(dir.file("hdr.fit")));
}

TEST_F(LogMerge, AGreySetStaysGreyAndEachPlaneIsItsOwnMonoMerge) {
    // Grey: the three planes equal in every exposure.
    const double grey[3] = {1, 1, 1};
    std::vector<std::string> paths;
    for (double seconds : {1, 4, 16}) paths.push_back(colourExposure(seconds, grey, "grey"));
    image.colourImages = true;
    host.answerOpenFile(paths);
    // The save dialog is cancelled, yet the merge must still count as having changed the image.
    host.answerSaveFile(std::nullopt);
    auto c = context();
    ASSERT_TRUE(LogCombine(logFixed, c, {}).imageChanged);
    ASSERT_TRUE(image.colourImages);
    EXPECT_EQ(image.planeGreen, image.planeRed);
    EXPECT_EQ(image.planeBlue, image.planeRed);

    // Planes of different brightness: each equals the merge of that plane's
    // files taken as monochrome images.
    const double tinted[3] = {1, 0.5, 0.25};
    paths.clear();
    for (double seconds : {1, 4, 16}) paths.push_back(colourExposure(seconds, tinted, "tint"));
    host.answerOpenFile(paths);
    host.answerSaveFile(std::nullopt);
    ASSERT_TRUE(LogCombine(logFixed, c, {}).imageChanged);
    const imagefiles::WorkingImage colour = image;
    for (const char* tag : {"(red)", "(grn)", "(blu)"}) {
        std::vector<std::string> planePaths;
        for (const std::string& path : paths) {
            std::string planePath = path;
            planePath.replace(planePath.find("(red)"), 5, tag);
            planePaths.push_back(planePath);
        }
        // Each plane is merged into a separate image, which leaves the colour result alone; a
        // monochrome merge delivers its result in planeRed.
        imagefiles::WorkingImage mono;
        CombineContext monoContext{host, mono, alignment, pointer};
        monoContext.imageDirectory = dir.dir();
        host.answerOpenFile(planePaths);
        host.answerSaveFile(std::nullopt);
        ASSERT_TRUE(LogCombine(logFixed, monoContext, {}).imageChanged) << tag;
        const int channel = tag[1] == 'r' ? 0 : tag[1] == 'g' ? 1 : 2;
        EXPECT_EQ(colour.plane(channel), mono.planeRed) << tag;
    }
    // Makes sure that the tint had an effect, as equal planes would let the comparisons above pass
    // even if the channels were mixed up.
    EXPECT_NE(colour.planeGreen, colour.planeRed);
}

TEST_F(LogMerge, CrossoversThatDoNotOverlapStopTheMerge) {
    const std::vector<std::string> paths{exposure(1, false), exposure(16, false)};
    host.answerOpenFile(paths);
    LogCombineSettings settings;
    // The long exposure's low level lies above the short one's high level.
    settings.lowCrossover = 60;
    settings.highCrossover = 50;
    auto c = context();
    EXPECT_FALSE(LogCombine(logFixed, c, settings).imageChanged);
    ASSERT_EQ(host.messages.size(), 1u);
    // Only the start of the message is compared; it must name the shorter exposure.
    EXPECT_EQ(host.messages[0].find("The upper crossover pixel level of image " + paths[0]), 0u);
}

TEST_F(LogMerge, FewerThanTwoFilesOrEqualExposuresAreRefused) {
    host.answerOpenFile(std::vector<std::string>{exposure(1, false)});
    auto c = context();
    EXPECT_FALSE(LogCombine(logFixed, c, {}).imageChanged);
    const std::string one = exposure(4, false);
    const std::string copy = dir.file("copy.fit");
    // A copy under another name is needed, because exposure(4, false) would return the same path
    // again.
    std::filesystem::copy_file(one, copy);
    host.answerOpenFile(std::vector<std::string>{one, copy});
    EXPECT_FALSE(LogCombine(logFixed, c, {}).imageChanged);
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{
                  "The number of files selected must not be less than 2 nor more than 200 - any "
                  "additional files are ignored",
                  "The selected images all have the same exposure time; they cannot be merged"}));
}

TEST(LogSetup, OkStoresAndLogsCancelKeeps) {
    nj::test::TestHost host;
    LogCombineSettings settings;
    host.answerDialog<LogCombineSetupDialog>([](LogCombineSetupDialog& d) {
        EXPECT_EQ(d.caption(), "Setup log combination parameters");
        d.lowCrossover = 30;
        d.highCrossover = 98.5;
        return true;
    });
    EXPECT_TRUE(setupLogCombine(settings, host));
    EXPECT_EQ(settings.lowCrossover, 30);
    EXPECT_EQ(host.logLines,
              std::vector<std::string>{"Log combine setup High 98.500000 Low 30.000000"});
    // The second dialog starts from what the first one stored, so after Cancel the low value must
    // still be 30, not 1.
    host.answerDialog<LogCombineSetupDialog>([](LogCombineSetupDialog& d) {
        d.lowCrossover = 1;
        return false;
    });
    EXPECT_FALSE(setupLogCombine(settings, host));
    EXPECT_EQ(settings.lowCrossover, 30);
}

}  // namespace
}  // namespace nj::stacking
