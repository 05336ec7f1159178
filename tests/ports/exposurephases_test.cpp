// The capture sequence's exposure phases reaching a port through the
// controller, on virtual time.
#include <gtest/gtest.h>

#include "capture/capturesequence.h"
#include "ports/cameraportcontroller.h"
#include "ports/fakeports.h"
#include "tests/support/capturetimer.h"
#include "tests/support/fakeframesource.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::ports {
namespace {

// Capture hooks that hand the camera lines to the port controller.
class PortHooks : public capture::CaptureHooks {
  public:
    PortHooks(sources::FrameSource& source, CameraPortController& port)
        : source_(source), port_(port) {}
    sources::FrameSource* frameSource() override { return &source_; }
    void layoutWindow() override {}
    void saveImage(const std::string&) override {}
    void showImage(int, bool) override {}
    void showCaptionOnly() override {}
    void setCaption(const std::string&) override {}
    void writeCameraPort(std::uint8_t pattern) override { port_.writeCameraPort(pattern); }
    void setCameraSerialLines(std::uint8_t pattern) override {
        port_.setCameraSerialLines(pattern);
    }

  private:
    sources::FrameSource& source_;
    CameraPortController& port_;
};

class ExposurePhasesTest : public ::testing::Test {
  protected:
    ExposurePhasesTest()
        : factory(&host),
          port(host, longExposure, factory),
          source(host, host, 4, 3),
          hooks(source, port),
          sequence({host, image, settings, longExposure, drift, matrix, hooks}) {
        source.connect(0);
        settings.imageDirectory = dir.path().string();
        settings.fileNamePrefix = "le-";
        settings.saveFits = false;
        longExposure.exposureMs = 2000;
        longExposure.finaleMs = 10;
        longExposure.postMs = 20;
        host.setTimerListener(&ticks);
        ticks.sequence = &sequence;
    }

    void runCapture() {
        ASSERT_TRUE(sequence.start());
        host.runUntilIdle();
    }

    test::CaptureTimer ticks;

    test::TempDir dir;
    test::TestHost host;
    imagefiles::WorkingImage image;
    common::CaptureSettings settings;
    common::LongExposureSettings longExposure;
    capture::DriftSettings drift;
    capture::ColourMatrix matrix{};
    FakePortFactory factory;
    CameraPortController port;
    test::FakeFrameSource source;
    PortHooks hooks;
    capture::CaptureSequence sequence;
};

TEST_F(ExposurePhasesTest, ParallelPhasesWriteEachPatternOnTime) {
    longExposure.cameraPort = 888;
    longExposure.parallelControl = true;
    port.recomputeCameraMask();
    ASSERT_TRUE(port.unlockPortAccess(888));
    settings.totalImages = 2;
    runCapture();

    // First tick at 33 ms; each image: integration, finale after the
    // exposure, post-exposure after the finale, rest after the post time.
    const std::vector<TimedByte> expected = {
        {33, 0},
        {2033, 4},
        {2043, 7},
        {2063, 7},
        // The waits let the ticks through (a busy step ignores them), so
        // the next image starts with the next tick of the 33 ms grid.
        {2079, 0},
        {4079, 4},
        {4089, 7},
        {4109, 7},
    };
    EXPECT_EQ(factory.parallel("/dev/parport0")->writes, expected);
    EXPECT_EQ(sequence.cameraState, 7);
}

TEST_F(ExposurePhasesTest, SharedPortKeepsTheGuideRelaysDuringAnExposure) {
    longExposure.cameraPort = 888;
    longExposure.parallelControl = true;
    port.recomputeCameraMask();
    port.guide = {888, 0xA0, 0xF0};
    ASSERT_TRUE(port.unlockPortAccess(888));
    runCapture();
    std::vector<std::uint8_t> sent;
    for (const TimedByte& w : factory.parallel("/dev/parport0")->writes) sent.push_back(w.value);
    EXPECT_EQ(sent, (std::vector<std::uint8_t>{0xA0, 0xA4, 0xA7, 0xA7}));
}

TEST_F(ExposurePhasesTest, SerialPhasesSetTheLinesOnTime) {
    longExposure.cameraPort = 4;
    longExposure.serialControl = true;
    longExposure.integrationState = 0;
    longExposure.finaleState = 0;
    longExposure.postState = 1;
    longExposure.quiescentState = 2;
    ASSERT_TRUE(port.openSerialPort(1));
    runCapture();

    const std::vector<LineChange> expected = {
        {33, 'D', false},   {33, 'R', false},    // integration 00
        {2033, 'D', false}, {2033, 'R', false},  // finale 00
        {2043, 'D', true},  {2043, 'R', false},  // post-exposure 01
        {2063, 'D', false}, {2063, 'R', true},   // quiescent 10
    };
    EXPECT_EQ(factory.serial("/dev/ttyS0")->lines, expected);
}

TEST_F(ExposurePhasesTest, APortThatDiesMidCaptureIsReportedOnceAndTheCaptureGoesOn) {
    longExposure.cameraPort = 888;
    longExposure.parallelControl = true;
    ASSERT_TRUE(port.unlockPortAccess(888));
    settings.totalImages = 3;
    host.schedule(1000, [&] { factory.parallel("/dev/parport0")->failWrites = true; });
    host.logLines.clear();
    runCapture();

    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_FALSE(longExposure.parallelControl);
    EXPECT_EQ(factory.parallel("/dev/parport0")->writes.size(), 1u);
    // Later images are plain frames: no exposure wait.
    EXPECT_EQ(source.grabTimes.size(), 1u + 2u + 2u);
    EXPECT_LT(host.now(), 2200);
    EXPECT_TRUE(host.logged("End capture"));
}

}  // namespace
}  // namespace nj::ports
