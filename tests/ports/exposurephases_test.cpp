// The capture sequence's exposure phases reaching a port through the
// controller, on virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "capture/capturesequence.h"
#include "ports/cameraportcontroller.h"
#include "ports/fakeports.h"
#include "tests/support/capturetimer.h"
#include "tests/support/fakeframesource.h"
#include "tests/support/quiethooks.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::ports {
namespace {

// Capture hooks that hand the camera lines to the port controller.
class PortHooks : public test::QuietHooks {
  public:
    PortHooks(sources::FrameSource& source, CameraPortController& port)
        : QuietHooks(source), port_(port) {}
    void writeCameraPort(std::uint8_t pattern) override { port_.writeCameraPort(pattern); }
    void setCameraSerialLines(std::uint8_t pattern) override {
        port_.setCameraSerialLines(pattern);
    }
    void balanceFields() override { ++balanced; }
    int balanced = 0;

  private:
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

// The SAC8 camera on a TWAIN source: its byte sequence, then the pattern of
// each field at the press of the capture button (timer 2 ticks 20 ms after
// it starts).
TEST_F(ExposurePhasesTest, Sac8WritesItsByteSequenceAndTheFieldPatternsOnTime) {
    struct Case {
        const char* name;
        bool ampOff;
        bool highResolution;
        std::vector<TimedByte> expected;
    };
    const Case cases[] = {
        {"amplifier on, one field",
         false,
         false,
         {{33, 0}, {33, 39}, {34, 55}, {234, 20}, {234, 52}, {2264, 55}}},
        {"amplifier off, one field",
         true,
         false,
         {{33, 0}, {33, 39}, {34, 55}, {234, 20}, {234, 48}, {2234, 52}, {2264, 55}}},
        {"high resolution: two fields",
         false,
         true,
         {{33, 0}, {33, 39}, {34, 55}, {234, 20}, {234, 52}, {2264, 53}, {2284, 55}}},
    };
    source.sourceKind = common::SourceKind::twain;
    settings.captureMethod = common::CaptureMethod::scratchFile;
    longExposure.cameraPort = 888;
    longExposure.parallelControl = true;
    ASSERT_TRUE(port.unlockPortAccess(888));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        factory.parallel("/dev/parport0")->writes.clear();
        longExposure.sac8AmpOff = c.ampOff;
        longExposure.sac8HighResolution = c.highResolution;
        const std::int64_t start = host.now();
        runCapture();
        std::vector<TimedByte> writes = factory.parallel("/dev/parport0")->writes;
        for (TimedByte& w : writes) w.clockMs -= start;
        EXPECT_EQ(writes, c.expected);
        EXPECT_EQ(source.grabTimes.size(), c.highResolution ? 2u : 1u);
        source.grabTimes.clear();
    }
    // The moments before each field and after the second, in seconds since
    // the image began.
    const auto& times = image.meta.twainExposureTimes;
    EXPECT_NEAR(times[0], 2.211, 1e-9);
    EXPECT_NEAR(times[1], 2.231, 1e-9);
    EXPECT_NEAR(times[2], 2.251, 1e-9);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "tempgrab2.bmp"));
}

// One field only: the rows of the other field are made from their neighbours.
TEST_F(ExposurePhasesTest, Sac8SingleFieldFrameFillsTheOtherField) {
    source.sourceKind = common::SourceKind::twain;
    source.height = 5;
    source.spotX = 1;
    source.spotY = 1;  // 255 in all three channels; elsewhere 10 + 20 + 30
    settings.captureMethod = common::CaptureMethod::scratchFile;
    longExposure.cameraPort = 888;
    longExposure.parallelControl = true;
    ASSERT_TRUE(port.unlockPortAccess(888));
    runCapture();
    ASSERT_EQ(image.imageHeight, 5);
    std::vector<std::int32_t> spotColumn;
    for (int y = 0; y < 5; ++y) spotColumn.push_back(image.planeRed[y * 4 + 1]);
    EXPECT_EQ(spotColumn, (std::vector<std::int32_t>{765, 765, (765 + 60) / 2, 60, 60}));
    EXPECT_EQ(image.planeRed[0], 60);
}

// The fields are balanced after each two-field frame of a monochrome image
// when "Match odd/even fields" is on.
TEST_F(ExposurePhasesTest, Sac8FieldBalanceRunsOnlyForMatchedMonochromeTwoFieldFrames) {
    struct Case {
        const char* name;
        bool highResolution, matchFields, colour;
        int expected;
    };
    const Case cases[] = {
        {"two fields, matched, monochrome", true, true, false, 2},
        {"colour", true, true, true, 0},
        {"not matched", true, false, false, 0},
        {"one field", false, true, false, 0},
    };
    source.sourceKind = common::SourceKind::twain;
    settings.captureMethod = common::CaptureMethod::scratchFile;
    settings.framesPerImage = 2;
    longExposure.cameraPort = 888;
    longExposure.parallelControl = true;
    ASSERT_TRUE(port.unlockPortAccess(888));
    for (const Case& c : cases) {
        hooks.balanced = 0;
        longExposure.sac8HighResolution = c.highResolution;
        longExposure.sac8MatchFields = c.matchFields;
        image.colourImages = c.colour;
        runCapture();
        EXPECT_EQ(hooks.balanced, c.expected) << c.name;
    }
}

// Timer 2 refused: the frame is not taken, and a scratch file an earlier
// capture left is not added in its place.
TEST_F(ExposurePhasesTest, Sac8AcquisitionWithoutTimerAddsNothing) {
    source.sourceKind = common::SourceKind::twain;
    settings.captureMethod = common::CaptureMethod::scratchFile;
    source.connect(0);
    ASSERT_TRUE(source.saveFrameToFile((dir.path() / "tempgrab.bmp").string()));
    host.refuseTimer(host::twainButtonTimer);
    host.schedule(500, [this] { sequence.requestAbort(); });
    runCapture();
    EXPECT_EQ(host.messages.front(), "Unable to set timer");
    EXPECT_TRUE(source.grabTimes.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "tempgrab.bmp"));
    EXPECT_EQ(std::count(image.planeRed.begin(), image.planeRed.end(), 0),
              static_cast<std::ptrdiff_t>(image.planeRed.size()));
    EXPECT_FALSE(sequence.running());
}

}  // namespace
}  // namespace nj::ports
