// Each bridge request answered by the view on virtual time, with the sky
// simulator as the camera.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/view/nightjarview.h"
#include "capture/capturecommands.h"
#include "capture/capturesetupdialog.h"
#include "common/textformat.h"
#include "imagefiles/fitsreader.h"
#include "remote/bridgeprotocol.h"
#include "sources/simulatorsource.h"
#include "tests/support/fakeframesource.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::remote {
namespace {

using app::CNightjarView;

// Requests go straight to the bridge's handler, without frames or a stream. A start is merely
// queued by its request: runPosted begins the capture, and the host's virtual time then carries it
// to its end.
class BridgeViewTest : public ::testing::Test {
  protected:
    BridgeViewTest() : view(host) {
        // Images go to a temporary directory, one frame to an image and one image to a capture,
        // with numbering from 1. The first file saved is therefore bridge-001.fit.
        view.captureSettings.imageDirectory = dir.dir();
        view.captureSettings.fileNamePrefix = "bridge-";
        view.captureSettings.fileNumber = 1;
        view.captureSettings.totalImages = 1;
        view.captureSettings.framesPerImage = 1;
        view.longExposure.cameraPort = 888;  // LPT1, a fake port in tests
    }

    sources::SimulatorSource* connectSimulator(int width = 64, int height = 48) {
        auto simulator = std::make_unique<sources::SimulatorSource>(host, host);
        simulator->setFrameSize(width, height);
        // The view takes ownership of the simulator. The raw pointer is kept before the move and
        // is good for as long as the view holds the source.
        sources::SimulatorSource* held = simulator.get();
        EXPECT_TRUE(view.connectSource(std::move(simulator)));
        return held;
    }

    // The driver's exposure: requested, its queued start run, the capture
    // run to its end.
    void expose(std::int32_t ms) {
        // A failed ASSERT leaves this helper but not the test that called it, so the caller's own
        // checks still run.
        ASSERT_EQ(value(bridgeStartLight, ms), startPosted);
        EXPECT_EQ(value(bridgeImageReady), 0) << "not ready until this exposure's image is saved";
        // The order matters: runPosted turns the queued start into a running capture, and running
        // the host before it would find no capture to carry on.
        view.bridge.runPosted();
        host.runUntilIdle();
    }

    BridgeReply ask(std::int32_t code, std::int32_t argument = 0) {
        return view.bridge.handle({code, argument});
    }
    std::optional<std::int32_t> value(std::int32_t code, std::int32_t argument = 0) {
        const BridgeReply reply = ask(code, argument);
        EXPECT_EQ(reply.code, code);
        // A reply of another kind becomes nullopt, so a comparison with a number fails instead of
        // reading a value the reply does not have.
        if (reply.kind != ReplyKind::value) return std::nullopt;
        return reply.value;
    }

    // Members are destroyed in reverse order: the view goes before the host it was built on, and
    // the directory last, after whatever may still write to it.
    test::TempDir dir;
    test::TestHost host;
    CNightjarView view;
};

TEST_F(BridgeViewTest, SizeConnectionAndExposureAreReadFromTheView) {
    connectSimulator(640, 480);
    EXPECT_EQ(value(bridgeImageWidth), 640);
    EXPECT_EQ(value(bridgeImageHeight), 480);
    EXPECT_EQ(value(bridgeCameraConnected), 1);
    view.longExposure.exposureMs = 10000;
    // The 10000 ms set above is a setting, not an exposure made, so it must not be reported as the
    // last one.
    EXPECT_EQ(value(bridgeLastExposure), std::nullopt) << "no exposure has been made yet";
    EXPECT_EQ(ask(bridgeLastExposureStart).kind, ReplyKind::none);

    EXPECT_EQ(ask(bridgeDisconnect).kind, ReplyKind::none);
    EXPECT_EQ(value(bridgeCameraConnected), 0);
    EXPECT_EQ(ask(bridgeConnect).kind, ReplyKind::none);
    EXPECT_EQ(value(bridgeCameraConnected), 1) << "the driver used last is connected again";
}

TEST_F(BridgeViewTest, StartExposureSetsTheTimeEnablesLongExposuresAndStartsAfterTheReply) {
    connectSimulator();
    for (const std::int32_t code : {bridgeStartLight, bridgeStartDark}) {
        SCOPED_TRACE(code);
        // The previous round left long exposures switched on, so they are switched off again;
        // otherwise the second code would pass without enabling anything.
        view.longExposure.parallelControl = false;
        EXPECT_EQ(value(code, 2500), 1);
        EXPECT_EQ(view.longExposure.exposureMs, 2500);
        EXPECT_TRUE(view.longExposure.parallelControl);
        // The reply has to go out before the capture begins, so after the request there is a
        // posted start and no running capture.
        EXPECT_FALSE(view.capture.running()) << "the start is queued, not run inside the request";
        ASSERT_TRUE(view.bridge.hasPosted());
        view.bridge.runPosted();
        EXPECT_TRUE(view.capture.running());
        host.runUntilIdle();
        EXPECT_EQ(value(bridgeImageReady), 1);
    }
}

TEST_F(BridgeViewTest, StartExposureWithoutACameraRepliesZeroAndChangesNothing) {
    view.longExposure.exposureMs = 7000;
    // No source is connected in this test. The refusal must come before any setting is touched:
    // 7000 stays, and nothing is queued.
    EXPECT_EQ(value(bridgeStartLight, 2500), 0);
    EXPECT_EQ(view.longExposure.exposureMs, 7000);
    EXPECT_FALSE(view.longExposure.parallelControl);
    EXPECT_FALSE(view.bridge.hasPosted());
    EXPECT_EQ(value(bridgeImageReady), 0);
}

TEST_F(BridgeViewTest, PixelSizesFollowTheCameraType) {
    struct Case {
        int cameraType;
        std::optional<std::int32_t> width, height;
    };
    // Type 4 is the one with pixels that are not square, so it would reveal width and height being
    // swapped. Types 5 and -1 lie on either side of the known range and get no value.
    const Case cases[] = {{0, 8000, 8000},
                          {1, 5600, 5600},
                          {2, 9000, 9000},
                          {3, 9000, 9000},
                          {4, 9600, 7500},
                          {5, std::nullopt, std::nullopt},
                          {-1, std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cameraType);
        view.sourceState.cameraType = c.cameraType;
        EXPECT_EQ(value(bridgePixelWidth), c.width);
        EXPECT_EQ(value(bridgePixelHeight), c.height);
    }
}

TEST_F(BridgeViewTest, ColourModeIsSwitchedAndReported) {
    EXPECT_EQ(value(bridgeColourMode), 0);
    EXPECT_EQ(ask(bridgeColourOn).kind, ReplyKind::none);
    EXPECT_TRUE(view.image.colourImages);
    EXPECT_EQ(value(bridgeColourMode), 1);
    EXPECT_EQ(ask(bridgeColourOff).kind, ReplyKind::none);
    EXPECT_FALSE(view.image.colourImages);
}

TEST_F(BridgeViewTest, CameraStateIsBusyOnlyDuringACaptureStep) {
    connectSimulator();
    view.longExposure.exposureMs = 3000;
    ASSERT_EQ(value(bridgeStartLight, 3000), 1);
    std::optional<std::int32_t> duringExposure;
    // The question is scheduled before the capture runs, because virtual time moves on inside
    // runUntilIdle. 1500 ms is the middle of the 3000 ms exposure.
    host.schedule(host.now() + 1500, [&] { duringExposure = value(bridgeCameraState); });
    view.bridge.runPosted();
    host.runUntilIdle();
    EXPECT_EQ(duringExposure, 2);
    EXPECT_EQ(value(bridgeCameraState), 0);
}

TEST_F(BridgeViewTest, AbortAndStopEndTheCaptureAsEscapeDoes) {
    connectSimulator();
    for (const std::int32_t code : {bridgeAbort, bridgeStopExposure}) {
        SCOPED_TRACE(code);
        view.captureSettings.totalImages = 50;
        ASSERT_EQ(value(bridgeStartLight, 1000), 1);
        view.bridge.runPosted();
        std::optional<BridgeReply> reply;
        // The request arrives from within the running host, as it would during a capture. The
        // optional shows afterwards that the callback did run.
        host.schedule(host.now() + 2500, [&] { reply = ask(code); });
        host.runUntilIdle();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->kind, ReplyKind::none);
        EXPECT_FALSE(view.capture.running());
        // The clock is not reset between the two rounds, so the bound covers both together. Fifty
        // images of 1000 ms would need at least 50000.
        EXPECT_LT(host.now(), 10000) << "fifty one-second images were not all taken";
    }
}

TEST_F(BridgeViewTest, SetupIsQueuedAndOpensTheCaptureSetup) {
    EXPECT_EQ(ask(bridgeSetupDialog).kind, ReplyKind::none);
    // No dialog may open inside the request, as the driver would then wait for its reply until the
    // dialog closed.
    EXPECT_TRUE(host.dialogCaptions.empty());
    host.answerDialog<capture::CaptureSetupDialog>([](auto&) { return false; });
    view.bridge.runPosted();
    ASSERT_EQ(host.dialogCaptions.size(), 1u);
}

TEST_F(BridgeViewTest, ReservedAndUnknownCodesChangeNothingAndAreNotAnswered) {
    // With a camera connected a start would be possible, so the empty queue below shows that these
    // codes do not lead to one.
    connectSimulator();
    for (const std::int32_t code : {12, 23, -1, 1000}) {
        EXPECT_EQ(ask(code, 5).kind, ReplyKind::none) << code;
    }
    EXPECT_FALSE(view.bridge.hasPosted());
    EXPECT_FALSE(view.capture.running());
}

TEST_F(BridgeViewTest, TheLastImagePathNamesTheFileTheCaptureSaved) {
    // Before the first capture the path is an empty text rather than a stale or invented name.
    EXPECT_EQ(ask(bridgeLastImagePath).text, "");
    connectSimulator();
    ASSERT_EQ(value(bridgeStartLight, 100), 1);
    view.bridge.runPosted();
    host.runUntilIdle();
    const BridgeReply reply = ask(bridgeLastImagePath);
    EXPECT_EQ(reply.kind, ReplyKind::text);
    const std::filesystem::path path = reply.text;
    EXPECT_TRUE(path.is_absolute());
    EXPECT_EQ(path.filename(), "bridge-001.fit");
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(BridgeViewTest, EachExposureIsReadyOnlyWithItsOwnImage) {
    connectSimulator();
    std::vector<std::string> paths;
    // The file number moves on with each image, giving bridge-001 to bridge-003. From the second
    // round on, expose also checks that the previous image no longer counts as ready.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        expose(500);
        EXPECT_EQ(value(bridgeImageReady), 1);
        const BridgeReply path = ask(bridgeLastImagePath);
        ASSERT_EQ(path.kind, ReplyKind::text);
        EXPECT_EQ(std::filesystem::path(path.text).filename(),
                  common::format("bridge-%03d.fit", i + 1));
        paths.push_back(path.text);
    }
    // The window's own capture saves an image: it is not the driver's.
    view.runCommand(capture::captureStartKey);
    host.runUntilIdle();
    // The window's capture takes the next number, 004, while the path reported to the driver stays
    // at 003.
    EXPECT_TRUE(std::filesystem::exists(dir.file("bridge-004.fit")));
    EXPECT_EQ(ask(bridgeLastImagePath).text, paths.back());
}

TEST_F(BridgeViewTest, CameraStateFollowsTheExposureFromExposingToReadingToIdle) {
    connectSimulator();
    view.longExposure.finaleMs = 400;  // the frame is taken after the exposure ends
    EXPECT_EQ(value(bridgeCameraState), 0);
    const std::int64_t began = host.now();
    ASSERT_EQ(value(bridgeStartLight, 3000), startPosted);
    std::map<std::int64_t, std::pair<std::int32_t, std::int32_t>> seen;  // state, percent
    // The exposure lasts until 3000 and the finale of 400 ms until 3400, so 1500 falls in the
    // exposure and 3200 between its end and the frame.
    for (const std::int64_t at : {began + 1500, began + 3200}) {
        // The time is captured by value because the loop variable is gone when the callback runs;
        // the map outlives the run and is captured by reference.
        host.schedule(at, [&, at] {
            seen[at] = {*value(bridgeCameraState), *value(bridgePercentCompleted)};
        });
    }
    view.bridge.runPosted();
    host.runUntilIdle();
    // 1500 of 3000 ms gives 50 percent. While reading, the exposure itself is over, so the figure
    // is already 100.
    EXPECT_EQ(seen[began + 1500], std::make_pair(2, 50)) << "exposing";
    EXPECT_EQ(seen[began + 3200], std::make_pair(3, 100)) << "reading";
    EXPECT_EQ(value(bridgeCameraState), 0);
    EXPECT_EQ(value(bridgeImageReady), 1);
}

TEST_F(BridgeViewTest, ACaptureThatEndsWithoutAnImageIsAnError) {
    connectSimulator();
    // The directory is not created, so the exposure runs but its image cannot be saved.
    view.captureSettings.imageDirectory = dir.file("missing");
    expose(100);
    // The error state outlasts the capture, so a driver that asks afterwards learns why no image
    // became ready.
    EXPECT_EQ(value(bridgeCameraState), 5);
    EXPECT_EQ(value(bridgeImageReady), 0);
    EXPECT_EQ(ask(bridgeLastImagePath).text, "");
    // The next exposure begins afresh.
    view.captureSettings.imageDirectory = dir.dir();
    expose(100);
    EXPECT_EQ(value(bridgeCameraState), 0);
    EXPECT_EQ(value(bridgeImageReady), 1);
}

TEST_F(BridgeViewTest, StartExposureDuringACaptureIsRefusedAndChangesNothing) {
    connectSimulator();
    view.captureSettings.totalImages = 3;
    view.longExposure.exposureMs = 1000;
    view.enableLongExposure();
    view.runCommand(capture::captureStartKey);
    ASSERT_TRUE(view.capture.running());
    std::optional<std::int32_t> during;
    // The request comes 500 ms into the window's first image. Had it been accepted, its 7000 would
    // have replaced the exposure time of a capture in progress.
    host.schedule(host.now() + 500, [&] { during = value(bridgeStartLight, 7000); });
    host.runUntilIdle();
    EXPECT_EQ(during, startBusy);
    EXPECT_EQ(view.longExposure.exposureMs, 1000);
    EXPECT_EQ(view.captureSettings.totalImages, 3);
    EXPECT_FALSE(view.bridge.hasPosted());
    EXPECT_EQ(value(bridgeImageReady), 0);

    // A driver's own exposure under way is refused the same way.
    ASSERT_EQ(value(bridgeStartLight, 1000), startPosted);
    // The first start is still queued and no capture runs yet, so the refusal must also look at
    // the queue and not just at the capture.
    EXPECT_EQ(value(bridgeStartDark, 2000), startBusy);
    view.bridge.runPosted();
    host.runUntilIdle();
    EXPECT_EQ(view.captureSettings.totalImages, 3) << "the driver's one image is undone";
}

TEST_F(BridgeViewTest, WithoutACameraPortTheSimulatorIsGivenTheExposureAskedFor) {
    // Without a port, the exposure cannot be timed through it. The simulator's own exposure
    // setting is used instead and parallel control stays off.
    view.longExposure.cameraPort = 0;
    sources::SimulatorSource* sky = connectSimulator();
    sky->setExposureSeconds(0.04);
    host.setWallStart(1800000000);
    expose(2500);
    ASSERT_EQ(value(bridgeImageReady), 1);
    EXPECT_EQ(value(bridgeLastExposure), 2500);
    EXPECT_FALSE(view.longExposure.parallelControl);
    EXPECT_DOUBLE_EQ(sky->exposureSeconds(), 0.04) << "the simulator's own setting is put back";
    imagefiles::WorkingImage read;
    ASSERT_TRUE(imagefiles::readFitsFile(read, ask(bridgeLastImagePath).text, host, host));
    // The file records the 2500 ms asked for as 2.5 seconds, not the 0.04 the simulator had before
    // and gets back afterwards.
    EXPECT_DOUBLE_EQ(read.meta.exposureSeconds, 2.5) << "EXPTIME";
    const BridgeReply start = ask(bridgeLastExposureStart);
    ASSERT_EQ(start.kind, ReplyKind::text);
    // The start time has ten characters before the T and twelve after it: 10 + 1 + 12 = 23.
    EXPECT_EQ(start.text.size(), 23u) << start.text;
    EXPECT_EQ(start.text[10], 'T') << start.text;
}

TEST_F(BridgeViewTest, ACameraThatCannotBeTimedRefusesTheExposure) {
    view.longExposure.cameraPort = 0;
    ASSERT_TRUE(view.connectSource(std::make_unique<test::FakeFrameSource>(host, host, 32, 24)));
    view.longExposure.exposureMs = 7000;
    // This source offers no exposure that could be set, and there is no port to time it by, so the
    // start is refused with a code of its own.
    EXPECT_EQ(value(bridgeStartLight, 2500), startCannotTime);
    EXPECT_EQ(view.longExposure.exposureMs, 7000);
    EXPECT_FALSE(view.bridge.hasPosted());

    // Giving the port back removes the first reason for refusal, so the second answer can come
    // from the FITS setting alone.
    view.longExposure.cameraPort = 888;
    view.captureSettings.saveFits = false;
    EXPECT_EQ(value(bridgeStartLight, 2500), startNotSavingFits);
    EXPECT_FALSE(view.bridge.hasPosted());
}

TEST_F(BridgeViewTest, AnAbortedExposureHandsOutNoImage) {
    connectSimulator();
    // Aborted while its start is still queued: no capture at all.
    ASSERT_EQ(value(bridgeStartLight, 1000), startPosted);
    EXPECT_EQ(ask(bridgeAbort).kind, ReplyKind::none);
    // The abort took the queued start away, so running the queue begins nothing.
    view.bridge.runPosted();
    EXPECT_FALSE(view.capture.running());
    // Aborted during the exposure.
    ASSERT_EQ(value(bridgeStartLight, 3000), startPosted);
    host.schedule(host.now() + 1000, [&] { ask(bridgeAbort); });
    view.bridge.runPosted();
    host.runUntilIdle();
    EXPECT_EQ(value(bridgeImageReady), 0);
    // An abort leads back to idle, unlike a failed save, which leaves the state at 5.
    EXPECT_EQ(value(bridgeCameraState), 0);
}

TEST_F(BridgeViewTest, AColourExposureNamesTheRedFileOfItsSet) {
    connectSimulator();
    view.image.colourImages = true;
    expose(200);
    ASSERT_EQ(value(bridgeImageReady), 1);
    const BridgeReply path = ask(bridgeLastImagePath);
    // The number sent along with the text marks the kind of image: 1 for a colour set, whose red
    // file is named, and 0 for a single file.
    EXPECT_EQ(path.value, 1) << "a colour set";
    EXPECT_EQ(std::filesystem::path(path.text).filename(), "bridge-001(red).fit");
    EXPECT_TRUE(std::filesystem::exists(path.text));
    view.image.colourImages = false;
    expose(200);
    EXPECT_EQ(ask(bridgeLastImagePath).value, 0);
}

}  // namespace
}  // namespace nj::remote
