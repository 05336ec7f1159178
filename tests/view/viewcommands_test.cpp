// The Dark, Flat and Camera menus through the view: their rules, and what
// they do to a capture on virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "app/view/nightjarview.h"
#include "calibration/darkcommands.h"
#include "calibration/flatcommands.h"
#include "capture/capturecommands.h"
#include "sources/cameratype.h"
#include "sources/simulatorsource.h"
#include "sources/v4l2fakeio.h"
#include "sources/v4l2source.h"

#include <linux/videodev2.h>
#include "tests/support/fakeframesource.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::app {
namespace {

class ViewCommandsTest : public ::testing::Test {
  protected:
    ViewCommandsTest() : view(host) {
        view.captureSettings.imageDirectory = dir.dir();
        view.captureSettings.fileNamePrefix = "cal-";
    }

    // One image on the host's clock; frames per image and exposure stay as the test has set them.
    // On return the result is in view.image.
    void captureOne() {
        view.captureSettings.totalImages = 1;
        view.runCommand(capture::captureStartKey);
        host.runUntilIdle();
    }

    test::TempDir dir;
    test::TestHost host;
    CNightjarView view;
};

TEST_F(ViewCommandsTest, DarkAndFlatAreAppliedToEveryCapturedImage) {
    auto owned = std::make_unique<test::FakeFrameSource>(host, host, 8, 4);
    // The view takes ownership on connecting; this pointer is kept so that the test can change the
    // camera's picture between captures.
    test::FakeFrameSource* camera = owned.get();
    ASSERT_TRUE(view.connectSource(std::move(owned)));

    // Neither can be switched on before a dark or a flat has been defined.
    EXPECT_FALSE(view.commandState(calibration::darkForSavingKey).enabled);
    EXPECT_FALSE(view.commandState(calibration::flatOnCaptureKey).enabled);

    captureOne();  // every pixel 10 + 20 + 30
    view.runCommand(calibration::darkFromImageKey);
    // Defining a dark turns on its use for display. Choosing it for saving then turns the display
    // choice off, as the two exclude each other.
    EXPECT_TRUE(view.commandState(calibration::darkForDisplayKey).checked);
    view.runCommand(calibration::darkForSavingKey);
    EXPECT_TRUE(view.commandState(calibration::darkForSavingKey).checked);
    EXPECT_FALSE(view.commandState(calibration::darkForDisplayKey).checked);

    camera->blue = camera->green = camera->red = 30;  // 90 a pixel
    camera->spotX = 2;
    camera->spotY = 1;  // 765 there
    // The dark is already being applied to saved images, so this capture holds 90 - 60 = 30, and
    // 765 - 60 = 705 at the spot. That is what becomes the flat.
    captureOne();
    view.runCommand(calibration::flatFromImageKey);
    view.runCommand(calibration::flatOnCaptureKey);
    EXPECT_TRUE(view.commandState(calibration::flatOnCaptureKey).checked);

    camera->spotX = -1;  // a plain sky through the vignetted flat
    captureOne();
    // Dark first (90 - 60 = 30), then the flat p * mean / f, where the flat
    // itself was taken dark-subtracted: 30 everywhere but 705 at the spot.
    const double mean = (30.0 * 31 + 705.0) / 32;
    // The mean is (930 + 705) / 32 = 51.09, so a plain pixel becomes 30 x 51.09 / 30, cut to 51,
    // and the one under the spot 30 x 51.09 / 705, cut to 2. The cast drops the fraction in the
    // same way as the stored whole numbers need.
    EXPECT_EQ(view.image.planeRed[0], static_cast<std::int32_t>(30 * mean / 30));
    EXPECT_EQ(view.image.planeRed[1 * 8 + 2], static_cast<std::int32_t>(30 * mean / 705));
    EXPECT_TRUE(host.logged("Dark set to current image"));
    EXPECT_TRUE(host.logged("Flat defined as current image"));
}

TEST_F(ViewCommandsTest, ConnectingAnotherSizeDiscardsTheDark) {
    ASSERT_TRUE(view.connectSource(std::make_unique<test::FakeFrameSource>(host, host, 8, 4)));
    captureOne();
    view.runCommand(calibration::darkFromImageKey);
    ASSERT_TRUE(view.calibration.darkPresent);
    // The new source replaces the connected one directly. A dark of 8 x 4 has 32 pixels and cannot
    // be subtracted from an image of 64, so it is dropped, and the scaling command goes with it.
    ASSERT_TRUE(view.connectSource(std::make_unique<test::FakeFrameSource>(host, host, 16, 4)));
    EXPECT_FALSE(view.calibration.darkPresent);
    EXPECT_FALSE(view.commandState(calibration::darkScaleKey).enabled);
}

TEST_F(ViewCommandsTest, LongExposuresWithTheSimulatorScaleTheSky) {
    auto owned = std::make_unique<sources::SimulatorSource>(host, host);
    // Taken before the source is moved into the view, and used afterwards to read the simulator's
    // parameters.
    sources::SimulatorSource* simulator = owned.get();
    simulator->setFrameSize(64, 48);
    simulator->simulator().setGain(4.0);  // 4 s well above the bias and below saturation
    ASSERT_TRUE(view.connectSource(std::move(owned)));

    EXPECT_FALSE(view.commandState(ports::longExposureEnableKey).enabled);  // no port yet
    view.longExposure.cameraPort = 888;                                     // LPT1
    ASSERT_TRUE(view.commandState(ports::longExposureEnableKey).enabled);
    view.runCommand(ports::longExposureEnableKey);
    ASSERT_TRUE(view.longExposure.parallelControl);
    EXPECT_TRUE(view.commandState(ports::longExposureEnableKey).checked);
    EXPECT_TRUE(host.logged("Long exposures enabled"));

    // A monochrome pixel is the sum of three channels, so the bias level is in it three times.
    const double bias = 3 * simulator->simulator().parameters().biasLevel;
    // Takes the median as the sky level, because a few bright stars hardly move it. The plane is
    // copied first, as nth_element reorders what it works on and the view's image must stay
    // intact.
    auto skyAboveBias = [&](int exposureMs) {
        view.longExposure.exposureMs = exposureMs;
        captureOne();
        std::vector<std::int32_t> plane = view.image.planeRed;
        std::nth_element(plane.begin(), plane.begin() + plane.size() / 2, plane.end());
        return plane[plane.size() / 2] - bias;
    };
    const double oneSecond = skyAboveBias(1000);
    const double fourSeconds = skyAboveBias(4000);
    // Stops here on a zero or negative sky, which would make the ratio below meaningless.
    ASSERT_GT(oneSecond, 0);
    // The bias does not grow with exposure, so it had to be taken off first. With a signal of 10 a
    // second on a bias of 30, the raw ratio would be 70 / 40, not 4.
    EXPECT_NEAR(fourSeconds / oneSecond, 4.0, 0.4);

    view.runCommand(ports::longExposureDisableKey);
    EXPECT_FALSE(view.longExposure.parallelControl);
    EXPECT_TRUE(view.commandState(ports::longExposureDisableKey).checked);
}

TEST_F(ViewCommandsTest, CaptureMethod2WithTheSimulatorKeepsTheLongExposure) {
    auto owned = std::make_unique<sources::SimulatorSource>(host, host);
    sources::SimulatorSource* simulator = owned.get();
    simulator->setFrameSize(96, 72);
    ASSERT_TRUE(view.connectSource(std::move(owned)));
    view.longExposure.cameraPort = 888;
    view.runCommand(ports::longExposureEnableKey);
    ASSERT_TRUE(view.longExposure.parallelControl);
    view.longExposure.exposureMs = 10000;
    view.captureSettings.captureMethod = common::CaptureMethod::aviFile;
    // With a single frame per image, the brightest frame alone makes the picture and its values
    // can be compared with one frame's range.
    view.captureSettings.framesPerImage = 1;
    captureOne();

    // The text after the check is evaluated only when the check fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    // The recording's brightest frame is the 10 s exposure: a dark sky
    // with the brightest star of the field standing out.
    std::vector<std::int32_t> plane = view.image.planeRed;
    ASSERT_EQ(plane.size(), 96u * 72u);
    const std::int32_t peak = *std::max_element(plane.begin(), plane.end());
    std::nth_element(plane.begin(), plane.begin() + plane.size() / 2, plane.end());
    const std::int32_t sky = plane[plane.size() / 2];
    EXPECT_GT(sky, 0) << "not an empty image";
    // One channel holds up to 255 and a pixel is the sum of three: the sky must stay below 135 out
    // of 765, while the brightest star reaches the full 765.
    EXPECT_LT(sky, 3 * 45);
    EXPECT_EQ(peak, 3 * 255);
}

}  // namespace
}  // namespace nj::app

namespace nj::app {
namespace {

TEST(ViewDriversTest, DriverMenuListsCamerasThenTheSimulator) {
    auto io = std::make_unique<sources::FakeV4l2Io>();
    // The device has to be added before io is moved into the view, which builds its driver menu
    // from it.
    io->addDevice("/dev/video0", {{V4L2_PIX_FMT_YUYV, "YUYV", {{640, 480}}, {{1, 30}}}}).card =
        "A very long webcam card name";
    test::TempDir dir;
    test::TestHost host;
    CNightjarView view(host, std::move(io));

    // A menu entry shows the first 20 characters of the card name. The simulator follows the
    // cameras found, so with one camera it is entry 1, and the entries after it keep their plain
    // text and stay disabled.
    EXPECT_EQ(view.commandState(sources::connectVfwKeys[0]).text, "A very long webcam c");
    EXPECT_EQ(view.commandState(sources::connectVfwKeys[1]).text, "Sky simulator");
    EXPECT_FALSE(view.commandState(sources::connectVfwKeys[2]).enabled);
    EXPECT_EQ(view.commandState(sources::connectVfwKeys[2]).text, "Connect &2");
    EXPECT_FALSE(view.commandState(sources::disconnectKey).enabled);

    view.runCommand(sources::connectVfwKeys[1]);
    EXPECT_TRUE(view.commandState(sources::connectVfwKeys[1]).checked);
    EXPECT_TRUE(view.commandState(capture::captureStartKey).enabled);
    // While a source is connected, the other drivers cannot be chosen; it has to be disconnected
    // first.
    EXPECT_FALSE(view.commandState(sources::connectVfwKeys[0]).enabled);
    EXPECT_TRUE(host.logged("VfW driver 1 connected"));

    view.runCommand(sources::disconnectKey);
    EXPECT_FALSE(view.commandState(capture::captureStartKey).enabled);
    // The last driver is still known after disconnecting.
    EXPECT_EQ(view.sourceState.lastDriver, 1);
}

TEST(ViewDriversTest, SelectingTheSac8TypeSetsItsRestPatternsEvenOnCancel) {
    test::TestHost host;
    CNightjarView view(host, std::make_unique<sources::FakeV4l2Io>());
    view.sourceState.cameraType = 4;
    // The dialog is cancelled, but the command goes on with the type already set, 4, and both
    // patterns and the log line follow from that.
    host.answerDialog<sources::CameraTypeDialog>([](sources::CameraTypeDialog&) { return false; });
    view.runCommand(sources::selectCameraTypeKey);
    EXPECT_EQ(view.longExposure.quiescentState, 55);
    EXPECT_EQ(view.longExposure.disabledState, 55);
    EXPECT_TRUE(host.logged("Camera selected -1/4"));
}

TEST(ViewDriversTest, AnUnpluggedCameraIsDisconnectedAndStartIsNoLongerOffered) {
    test::TempDir dir;
    test::TestHost host;
    // Declared before the view so that it outlives the source that the view owns, which reads its
    // frames through it.
    sources::FakeV4l2Io io;
    // Frames are timed by the host's clock, so the unplugging scheduled below falls at a fixed
    // point of the capture.
    io.useClock(host, host);
    sources::FakeV4l2Device& camera =
        io.addDevice("/dev/video0", {{V4L2_PIX_FMT_GREY, "Grey", {{8, 4}}, {{1, 30}}}});
    // A grey frame has one byte a pixel, 8 x 4 = 32 in all, filled with the frame number, which
    // wraps after 255.
    camera.frameMaker = [](std::uint32_t sequence) {
        return std::vector<std::uint8_t>(32, static_cast<std::uint8_t>(sequence));
    };
    // The view gets a device list of its own, an empty one; the camera lives in io and is
    // connected by hand below.
    CNightjarView view(host, std::make_unique<sources::FakeV4l2Io>());
    view.captureSettings.imageDirectory = dir.dir();
    view.captureSettings.fileNamePrefix = "gone-";
    view.captureSettings.totalImages = 4;
    ASSERT_TRUE(view.connectSource(
        std::make_unique<sources::V4l2Source>(io, host, host, host, "/dev/video0", "Test cam")));
    ASSERT_TRUE(view.commandState(capture::captureStartKey).enabled);
    // Frames come about 33 ms apart, so at 60 ms the camera vanishes early in a capture of four
    // images.
    host.schedule(60, [&] { camera.unplugged = true; });
    view.runCommand(capture::captureStartKey);
    host.runUntilIdle();

    EXPECT_FALSE(view.commandState(capture::captureStartKey).enabled);
    EXPECT_EQ(view.connectedSource(), nullptr);
    // Exactly one message, even though several images were still to come when the camera went.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("no longer accessible"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("gone-004.fit")));
}

}  // namespace
}  // namespace nj::app
