#include "stacking/registerseries.h"

#include <gtest/gtest.h>

#include "tests/stacking/stackingtestsupport.h"

namespace nj::stacking {
namespace {

using host::PointerAnswer;
using test::fieldHeight;
using test::fieldWidth;

// A series held in memory; loading copies an image into the working image.
class RegisterSeries : public ::testing::Test {
  protected:
    ImageSeries series() {
        return {static_cast<int>(images.size()), [this](int i) {
                    image = images[i];
                    loads.push_back(i);
                    return true;
                }};
    }
    RegistrationContext context() {
        return {.host = host,
                .image = image,
                .settings = settings,
                .pointer = pointer,
                .showImage = [this] { ++shown; },
                .forgetDark = [this] { darkPresent = false; }};
    }
    // The base field moved by each offset.
    void moves(std::initializer_list<std::pair<int, int>> offsets) {
        for (auto [dx, dy] : offsets)
            images.push_back(
                test::monoImage(test::movedPlane(base, fieldWidth, fieldHeight, dx, dy)));
    }

    nj::test::TestHost host;
    imagefiles::WorkingImage image;
    bool darkPresent = false;
    AlignmentSettings settings;
    PointerState pointer;
    std::vector<imagefiles::WorkingImage> images;
    std::vector<int> loads;
    int shown = 0;
    std::vector<std::int32_t> base = test::skyPlane();
};

TEST_F(RegisterSeries, ManualSkipsAClickBelowTheImageAndAveragesTheOthers) {
    moves({{0, 0}, {0, 0}, {0, 0}});
    host.queueClick(40, 30);
    host.queueClick(43, fieldHeight);  // under the image: skipped
    host.queueClick(39, 34);
    auto c = context();
    darkPresent = true;
    const RegistrationRun run = RegisterManually(series(), c);
    ASSERT_FALSE(run.cancelled);
    EXPECT_EQ(run.includedCount, 2);
    // Mean (39, 32): x + shiftX and y - shiftY land on it.
    EXPECT_EQ(run.results[0], (Registration{true, -1, -2}));
    EXPECT_EQ(run.results[1].included, false);
    EXPECT_EQ(run.results[2], (Registration{true, 0, 2}));
    ASSERT_EQ(host.clickWaits.size(), 3u);
    for (const auto& wait : host.clickWaits) {
        EXPECT_EQ(wait.mode, host::modePickFeature);
        EXPECT_TRUE(wait.combining);  // closing the window is refused meanwhile
    }
    EXPECT_FALSE(host.combiningInProgress);
    EXPECT_EQ(pointer.interactionMode, host::modeIdle);
    EXPECT_FALSE(darkPresent);  // the dark does not belong to the files shown
    EXPECT_EQ(shown, 3);
}

TEST_F(RegisterSeries, ManualStellarRefinementMovesClicksOntoTheStar) {
    moves({{0, 0}, {4, -3}});
    const auto [sx, sy] = test::brightest(base, fieldWidth);
    settings.refineManual = true;
    settings.cursorType = cursorStellar;
    host.queueClick(sx + 2, sy - 1);
    host.queueClick(sx + 4 - 1, sy - 3 + 2);
    auto c = context();
    const RegistrationRun run = RegisterManually(series(), c);
    ASSERT_EQ(run.includedCount, 2);
    // Both land on the star: positions (sx, sy) and (sx+4, sy-3), mean (sx+2, sy-2)
    // (integer division of 2sx+4 and 2sy-3 by 2).
    const int meanY = (2 * sy - 3) / 2;
    EXPECT_EQ(run.results[0], (Registration{true, 2, sy - meanY}));
    EXPECT_EQ(run.results[1], (Registration{true, -2, sy - 3 - meanY}));
}

TEST_F(RegisterSeries, ManualLunarRefinementMatchesTheFirstImagesArea) {
    moves({{0, 0}, {3, -2}});
    settings.refineManual = true;
    settings.cursorType = cursorLunar;
    settings.corrHalfWidth = 20;
    settings.corrHalfHeight = 20;
    host.queueClick(70, 60);
    host.queueClick(72, 59);  // one pixel off the true (73, 58)
    auto c = context();
    const RegistrationRun run = RegisterManually(series(), c);
    ASSERT_EQ(run.includedCount, 2);
    // Positions (70, 60) and (73, 58); mean (71, 59).
    EXPECT_EQ(run.results[0], (Registration{true, 1, 1}));
    EXPECT_EQ(run.results[1], (Registration{true, -2, -1}));
}

TEST_F(RegisterSeries, EscapeEndsTheManualRegistration) {
    moves({{0, 0}, {0, 0}});
    host.queueClick(40, 30);
    host.queueKey(PointerAnswer::cancelled);
    auto c = context();
    const RegistrationRun run = RegisterManually(series(), c);
    EXPECT_TRUE(run.cancelled);
    EXPECT_FALSE(host.combiningInProgress);
    EXPECT_EQ(pointer.interactionMode, host::modeIdle);
}

TEST_F(RegisterSeries, AnUnansweredWaitEndsAtItsTimeLimit) {
    moves({{0, 0}});
    auto c = context();
    const std::int64_t start = host.now();
    EXPECT_TRUE(RegisterManually(series(), c).cancelled);
    EXPECT_EQ(host.now() - start, clickWaitLimitMs);
}

TEST_F(RegisterSeries, AutomaticMatchesEveryImageToTheMiddleOne) {
    moves({{2, 1}, {-3, 2}, {0, 0}, {4, -4}});
    settings.corrHalfWidth = 25;
    settings.corrHalfHeight = 25;
    // The middle image is index 2 (unmoved): the click is its alignment centre.
    host.queueClick(80, 60);
    auto c = context();
    const RegistrationRun run = RegisterAutomatically(series(), c, false);
    ASSERT_FALSE(run.cancelled);
    EXPECT_EQ(loads.front(), 2);
    EXPECT_EQ(run.includedCount, 4);
    // Content moved (dx, dy) is found as (dx, dy): shiftX = -dx, shiftY = dy.
    EXPECT_EQ(run.results[0], (Registration{true, -2, 1}));
    EXPECT_EQ(run.results[1], (Registration{true, 3, 2}));
    EXPECT_EQ(run.results[2], (Registration{true, 0, 0}));
    EXPECT_EQ(run.results[3], (Registration{true, -4, -4}));
    ASSERT_EQ(host.clickWaits.size(), 1u);
    EXPECT_EQ(host.clickWaits[0].mode, host::modeAlignmentRegion);
    EXPECT_FALSE(host.clickWaits[0].combining);
    EXPECT_EQ(host.waitCursorDepth, 0);
    EXPECT_EQ(pointer.interactionMode, host::modeIdle);
}

TEST_F(RegisterSeries, AutomaticWithOneImageGivesNoShift) {
    moves({{5, 5}});
    host.queueClick(80, 60);
    auto c = context();
    const RegistrationRun run = RegisterAutomatically(series(), c, false);
    EXPECT_EQ(run.results[0], (Registration{true, 0, 0}));
}

TEST_F(RegisterSeries, SelectiveAsksForEachImage) {
    moves({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    settings.corrHalfWidth = 25;
    settings.corrHalfHeight = 25;
    host.queueClick(80, 60);               // alignment centre
    host.queueKey(PointerAnswer::accept);  // F8
    host.queueKey(PointerAnswer::reject);  // F9
    host.queueClick(10, fieldHeight + 5);  // below the image: skip
    host.queueClick(10, fieldHeight - 1);  // on the last row: include
    auto c = context();
    const RegistrationRun run = RegisterAutomatically(series(), c, true);
    ASSERT_FALSE(run.cancelled);
    EXPECT_EQ(run.includedCount, 2);
    EXPECT_TRUE(run.results[0].included);
    EXPECT_FALSE(run.results[1].included);
    EXPECT_FALSE(run.results[2].included);
    // Index 2 (moved 0, 1) is the reference; index 3 lies one pixel further right.
    EXPECT_EQ(run.results[3], (Registration{true, -1, 0}));
    ASSERT_EQ(host.clickWaits.size(), 5u);
    EXPECT_EQ(host.clickWaits[1].mode, host::modeIncludeOrSkip);
}

TEST_F(RegisterSeries, AcceptKeysCountOnlyWhenIncludingImages) {
    moves({{0, 0}});
    host.queueKey(PointerAnswer::accept);  // F8 while the alignment region is asked: ignored
    host.queueClick(80, 60);
    auto c = context();
    const RegistrationRun run = RegisterAutomatically(series(), c, false);
    EXPECT_FALSE(run.cancelled);
    EXPECT_EQ(run.includedCount, 1);
}

}  // namespace
}  // namespace nj::stacking
