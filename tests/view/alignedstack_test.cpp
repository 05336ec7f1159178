// Stacking during capture with alignment: the sky simulator drifts, the user
// clicks the reference star after the first image, and every later image is
// added where its star has gone, so the stacked star stays sharp.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/view/nightjarview.h"
#include "imagefiles/fitsloader.h"
#include "imagefiles/fitswriter.h"
#include "sources/simulatorsource.h"
#include "stacking/stackingdialogs.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::app {
namespace {

// With a drift of one pixel a second leftward and 25 seconds of capture, the star needs well over
// 25 pixels of free sky to its left to stay in the frame.
constexpr int width = 320;
constexpr int height = 240;
// Six images have five gaps between them, so the star drifts for five time-lapse steps from the
// first image to the last.
constexpr int images = 6;

struct Peak {
    int x = 0;
    int y = 0;
    std::int32_t value = 0;
};

// Takes the first maximum in row order when several pixels tie. The index splits into row and
// column by the width: 650 in a 320-wide image gives x 10, y 2. The plane must not be empty, as
// the found element is read unconditionally.
Peak brightest(const imagefiles::WorkingImage& image) {
    const auto it = std::max_element(image.planeRed.begin(), image.planeRed.end());
    const int i = static_cast<int>(it - image.planeRed.begin());
    return {i % image.imageWidth, i / image.imageWidth, *it};
}

// Each test picks one way of stacking in captureSettings, then calls capture(); the constructor
// leaves a drifting simulator connected and ready.
class AlignedStack : public ::testing::Test {
  protected:
    AlignedStack() : view(host) {
        view.captureSettings.imageDirectory = dir.dir();
        view.captureSettings.fileNamePrefix = "drift-";
        view.captureSettings.totalImages = images;
        view.captureSettings.framesPerImage = 1;
        // At 5 s between images the drift below is 5 pixels left and 3 down per image, whole
        // pixels in both directions, so a shift by whole pixels can line the star up without
        // blurring it.
        view.captureSettings.timeLapseMs = 5000;
        sources::SkyParameters sky;
        sky.width = width;
        sky.height = height;
        sky.jitterPixels = 0;  // only the drift moves the stars
        sky.seeingVariation = 0;
        sky.readNoise = 0.5;
        sky.hotPixelCount = 0;      // they stay put on the sensor
        sky.gain = 0.6;             // keeps the brightest star below 255
        sky.driftXPerMinute = -60;  // one pixel a second
        sky.driftYPerMinute = 36;
        auto simulator = std::make_unique<sources::SimulatorSource>(host, host, sky);
        simulator->setFrameSize(width, height);
        // EXPECT rather than ASSERT, because an ASSERT returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(view.connectSource(std::move(simulator)));
    }

    imagefiles::WorkingImage load(const std::string& name) {
        imagefiles::WorkingImage image;
        // A host of its own for the loading keeps its messages and dialogs out of the host the
        // tests inspect.
        test::TestHost quiet;
        EXPECT_TRUE(imagefiles::loadFitsImage(image, dir.file(name), quiet, quiet)) << name;
        return image;
    }

    // Runs the capture; the reference click lands on the brightest star shown.
    void capture() {
        // Queued before the start, but the star is looked up only when the answer is asked for, so
        // the click follows the image on show at that moment. Press and release fall on the same
        // pixel.
        host.queuePointer([this](int) {
            const Peak star = brightest(view.image);
            return host::PointerEvent{host::PointerAnswer::press, star.x, star.y, star.x, star.y};
        });
        view.capture.start();
        host.runUntilIdle();
    }

    // The order matters: view is built from host, so host must be constructed before it and
    // destroyed after it.
    test::TempDir dir;
    test::TestHost host;
    CNightjarView view;
};

TEST_F(AlignedStack, TheStackedStarIsAsSharpAsInOneImage) {
    view.captureSettings.autoAddAligned = true;
    capture();

    // One click serves all six images. The size is asserted first because the next line indexes
    // the list.
    ASSERT_EQ(host.clickWaits.size(), 1u);
    EXPECT_EQ(host.clickWaits[0].mode, host::modeGuideRegion);
    EXPECT_EQ(view.pointer.interactionMode, host::modeIdle);
    // Single images count from 000, so the sixth is 005, while the sum of the six carries 006.
    const imagefiles::WorkingImage first = load("drift-000.fit");
    const imagefiles::WorkingImage last = load("drift-005.fit");
    const Peak firstStar = brightest(first);
    const Peak lastStar = brightest(last);
    // The star really moved: about 25 pixels left and 15 down.
    EXPECT_NEAR(lastStar.x - firstStar.x, -25, 1);
    EXPECT_NEAR(lastStar.y - firstStar.y, 15, 1);

    // The sum keeps the first image's coordinates: the later images are shifted back onto it, so
    // the star stays where it was clicked.
    const imagefiles::WorkingImage sum = load("drift-sum-006.fit");
    const Peak stacked = brightest(sum);
    EXPECT_EQ(stacked.x, firstStar.x);
    EXPECT_EQ(stacked.y, firstStar.y);
    // No smear: the peak holds (nearly) all six images' peaks.
    EXPECT_GE(stacked.value, images * firstStar.value * 9 / 10);
}

TEST_F(AlignedStack, WithoutAlignmentTheSameStarSmears) {
    view.captureSettings.autoAddFixed = true;
    capture();
    const Peak firstStar = brightest(load("drift-000.fit"));
    const Peak stacked = brightest(load("drift-sum-006.fit"));
    // Unshifted, the star lands 5 pixels further left each time, so a pixel gets one full peak and
    // otherwise mostly sky. With a first peak of 200 the sum must stay under 600.
    EXPECT_LT(stacked.value, images * firstStar.value / 2);
    // The click queued by capture() is never asked for, since a fixed sum needs no reference star.
    EXPECT_TRUE(host.clickWaits.empty());
}

}  // namespace
}  // namespace nj::app

namespace nj::app {
namespace {

// The combining and drift commands come from the stacking library's registration.
class StackingMenu : public ::testing::Test {
  protected:
    StackingMenu() : view(host) { view.captureSettings.imageDirectory = dir.dir(); }
    test::TempDir dir;
    test::TestHost host;
    CNightjarView view;
};

TEST_F(StackingMenu, CombineCommandsAreBuiltAndDriftFollowsItsSetup) {
    for (std::string_view key :
         {"stack.manualSum", "stack.autoSum", "stack.selectiveAutoSum", "stack.fixedSum",
          "stack.difference", "stack.options", "drift.setup"})
        EXPECT_TRUE(view.commandState(key).enabled) << key;
    EXPECT_FALSE(view.commandState("drift.enable").enabled);
    // The answer has to be in place before the command that opens the dialog runs.
    host.answerDialog<stacking::DriftDialog>([](stacking::DriftDialog& d) {
        d.rateX = 2;
        return true;
    });
    view.runCommand("drift.setup");
    EXPECT_TRUE(view.drift.enabled);
    EXPECT_TRUE(view.commandState("drift.enable").checked);
    view.runCommand("drift.disable");
    EXPECT_FALSE(view.drift.enabled);
}

TEST_F(StackingMenu, AFixedSumReplacesTheImageAndForgetsTheDark) {
    imagefiles::WorkingImage shot;
    shot.imageWidth = 3;
    shot.imageHeight = 1;
    shot.planeRed = {1, 2, 3};
    test::TestHost quiet;
    imagefiles::saveFitsImage(shot, dir.file("a.fit"), {}, quiet);
    view.calibration.darkPresent = true;
    // The same file twice is added twice, so each pixel doubles: 1, 2, 3 become 2, 4, 6.
    host.answerOpenFile(std::vector<std::string>{dir.file("a.fit"), dir.file("a.fit")});
    // No name is given for saving; the sum must still replace the image in the view.
    host.answerSaveFile(std::nullopt);
    view.runCommand("stack.fixedSum");
    EXPECT_EQ(view.image.planeRed, (std::vector<std::int32_t>{2, 4, 6}));
    EXPECT_FALSE(view.calibration.darkPresent);
    EXPECT_FALSE(view.display.levelsValid);
    EXPECT_EQ(view.display.imageCaption, "Summed image ");
}

}  // namespace
}  // namespace nj::app

namespace nj::app {
namespace {

// A series whose star moves 7 pixels right from file to file: the automatic
// sum lines it up only once "&Options" has widened the search range.
class SevenPixelDrift : public ::testing::Test {
  protected:
    static constexpr int w = 64;
    static constexpr int h = 48;
    static constexpr std::int32_t sky = 100;
    static constexpr std::int32_t star = 5000;

    SevenPixelDrift() : view(host) { view.captureSettings.imageDirectory = dir.dir(); }

    // Writes a flat sky with a 3x3 star centred on row 24: 5000 in the middle, 2500 around it.
    // starX must stay within 1 to 62, or the star's edge would wrap into a neighbouring row.
    std::string writeFrame(int index, int starX) {
        imagefiles::WorkingImage frame;
        frame.imageWidth = w;
        frame.imageHeight = h;
        frame.planeRed.assign(w * h, sky);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                frame.planeRed[(24 + dy) * w + starX + dx] = dx == 0 && dy == 0 ? star : star / 2;
        frame.meta.imageValid = true;
        const std::string path = dir.file("drift" + std::to_string(index) + ".fit");
        test::TestHost quiet;
        imagefiles::saveFitsImage(frame, path, {}, quiet);
        return path;
    }

    test::TempDir dir;
    test::TestHost host;
    CNightjarView view;
};

TEST_F(SevenPixelDrift, LinesUpOnlyWithTheWiderSearchRange) {
    struct Case {
        int search;
        bool aligned;
    };
    // The outer stars lie 7 pixels either side of the middle one: a range of 5 cannot reach them,
    // a range of 8 can.
    for (const Case c : {Case{5, false}, Case{8, true}}) {
        SCOPED_TRACE(c.search);
        // Both cases share one view, so each sets all four options again before its sum.
        host.answerDialog<stacking::AlignmentOptionsDialog>(
            [&](stacking::AlignmentOptionsDialog& d) {
                d.searchX = c.search;
                d.searchY = c.search;
                d.corrHalfWidth = 20;
                d.corrHalfHeight = 20;
                return true;
            });
        view.runCommand("stack.options");
        // Taking the middle file as reference keeps both shifts at 7; from the first file the last
        // would be 14 away, beyond either range.
        const std::vector<std::string> files{writeFrame(0, 25), writeFrame(1, 32),
                                             writeFrame(2, 39)};
        host.answerOpenFile(files);
        host.queueClick(32, 24);  // the star of the middle file, the reference
        host.answerSaveFile(std::nullopt);
        view.runCommand("stack.autoSum");
        const Peak peak = brightest(view.image);
        if (c.aligned) {
            // All three centres on one pixel give 3 * 5000 = 15000, at the reference star's own
            // place.
            EXPECT_EQ(peak.value, 3 * star);
            EXPECT_EQ(peak.x, 32);
            EXPECT_EQ(peak.y, 24);
        } else {
            // Only an upper bound, as the place a too narrow search settles on is not fixed. With
            // no shift at all the peak would be 5000 + 100 + 100 = 5200.
            EXPECT_LT(peak.value, 3 * star);
        }
    }
}

}  // namespace
}  // namespace nj::app
