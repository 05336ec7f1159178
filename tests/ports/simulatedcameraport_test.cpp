// The sky simulator following the camera lines: captures through the
// capture sequence with the simulated camera port as the port factory.
#include "ports/simulatedcameraport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "capture/capturesequence.h"
#include "ports/cameraportcontroller.h"
#include "sources/simulatorsource.h"
#include "tests/support/capturetimer.h"
#include "tests/support/quiethooks.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::ports {
namespace {

// Runs whole captures against the simulated sky and judges the camera control by how bright the
// images come out. The sequence sends its port patterns through the hooks to the controller, which
// drives the simulated port; that port sets the simulator's exposure, and the finished image comes
// back through the save hook. Two settings objects meet here: one says which patterns the
// simulated camera obeys, the other which patterns the program sends, and a test makes them agree
// or differ.
class SimulatorHooks : public test::QuietHooks {
  public:
    SimulatorHooks(sources::FrameSource& source, CameraPortController& port,
                   imagefiles::WorkingImage& image)
        : QuietHooks(source), port_(port), image_(image) {}
    std::vector<std::vector<std::int32_t>> images;

    std::optional<capture::SaveFailure> saveImage(const std::string&) override {
        // The plane is copied because the working image is used again by the next capture; the
        // empty result reports a successful save.
        images.push_back(image_.planeRed);
        return std::nullopt;
    }
    void writeCameraPort(std::uint8_t pattern) override { port_.writeCameraPort(pattern); }
    void setCameraSerialLines(std::uint8_t pattern) override {
        port_.setCameraSerialLines(pattern);
    }

  private:
    CameraPortController& port_;
    imagefiles::WorkingImage& image_;
};

// An even sky without gradient or hot pixels lets one median stand for the whole plane. At 25
// counts a second, 4 s gives 100 counts above the bias.
sources::SkyParameters dimSky() {
    sources::SkyParameters sky;
    sky.width = 96;
    sky.height = 72;
    sky.skyRate = 25.0;  // 4 s stays well inside 8 bits
    sky.skyGradient = 0.0;
    sky.hotPixelCount = 0;
    return sky;
}

// The plane is taken by value because nth_element reorders it. For 96 x 72 = 6912 pixels the value
// at index 3456 is used, the upper of the two middle ones. The plane must not be empty.
double medianAboveBias(std::vector<std::int32_t> plane, double bias) {
    std::nth_element(plane.begin(), plane.begin() + plane.size() / 2, plane.end());
    return plane[plane.size() / 2] - bias;
}

class SimulatedCameraTest : public ::testing::Test {
  protected:
    SimulatedCameraTest()
        : source(host, host, dimSky()),
          camera(source, host, wiring),
          port(host, settings, camera),
          hooks(source, port, image),
          sequence({host, image, capture, settings, drift, matrix, hooks}) {
        source.connect(0);
        capture.imageDirectory = dir.path().string();
        capture.fileNamePrefix = "sim-";
        capture.captureMethod = common::CaptureMethod::clipboard;
        host.setTimerListener(&ticks);
        ticks.sequence = &sequence;
    }

    // One image with long exposures of exposureMs; its sky above the bias.
    double captureSky(int exposureMs) {
        // Images of an earlier capture are dropped, so the count of one below speaks for this
        // capture alone.
        hooks.images.clear();
        settings.exposureMs = exposureMs;
        EXPECT_TRUE(sequence.start());
        host.runUntilIdle();
        EXPECT_EQ(hooks.images.size(), 1u);
        // The expectation above does not stop the function, and back() on an empty vector is
        // undefined.
        if (hooks.images.empty()) return 0;
        // A monochrome image holds the sum of the three channels.
        return medianAboveBias(hooks.images.back(), 3 * source.simulator().parameters().biasLevel);
    }

    // The order of these members matters: each is built from references to earlier ones and they
    // are destroyed in reverse. The timer listener stands before the host, which keeps a pointer
    // to it, and so outlives it.
    test::CaptureTimer ticks;

    test::TempDir dir;
    test::TestHost host;
    common::LongExposureSettings wiring;    // what the simulated camera obeys
    common::LongExposureSettings settings;  // what the program drives
    common::CaptureSettings capture;
    imagefiles::WorkingImage image;
    capture::DriftSettings drift;
    capture::ColourMatrix matrix{};
    sources::SimulatorSource source;
    SimulatedCameraPort camera;
    CameraPortController port;
    SimulatorHooks hooks;
    capture::CaptureSequence sequence;
};

TEST_F(SimulatedCameraTest, ParallelLongExposuresScaleTheSky) {
    settings.cameraPort = 888;
    settings.parallelControl = true;
    port.recomputeCameraMask();
    ASSERT_TRUE(port.unlockPortAccess(888));

    const double oneSecond = captureSky(1000);
    const double fourSeconds = captureSky(4000);
    // The three channels add up, so one second gives about 3 x 25 = 75 counts and four seconds
    // about 300.
    EXPECT_NEAR(oneSecond, 3 * 25.0, 15.0);
    EXPECT_NEAR(fourSeconds / oneSecond, 4.0, 0.4);
}

TEST_F(SimulatedCameraTest, SerialLongExposuresScaleTheSky) {
    // Each pattern goes to both objects at once, so the camera is wired for exactly what the
    // program sends.
    wiring.integrationState = settings.integrationState = 0;
    wiring.finaleState = settings.finaleState = 0;
    wiring.postState = settings.postState = 1;
    wiring.quiescentState = settings.quiescentState = 1;
    wiring.disabledState = settings.disabledState = 3;
    settings.cameraPort = 4;
    settings.serialControl = true;
    ASSERT_TRUE(port.openSerialPort(1));

    const double oneSecond = captureSky(1000);
    const double fourSeconds = captureSky(4000);
    EXPECT_NEAR(fourSeconds / oneSecond, 4.0, 0.4);
}

TEST_F(SimulatedCameraTest, AWrongIntegrationPatternGivesVideoFrames) {
    settings.cameraPort = 888;
    settings.parallelControl = true;
    ASSERT_TRUE(port.unlockPortAccess(888));
    const double right = captureSky(2000);

    // Only the program's side changes. The camera does not recognise 0x03 as the start of an
    // integration and stays at its video exposure. The correct 2 s image has about 150 counts, so
    // the wrong one must stay below about 7.5.
    settings.integrationState = 0x03;  // the camera is wired for 0x00
    const double wrong = captureSky(2000);
    EXPECT_NEAR(source.simulator().exposureSeconds(), camera.videoExposureSeconds(), 1e-9);
    EXPECT_LT(wrong, right / 20.0);
}

TEST_F(SimulatedCameraTest, GuideRelaysOnTheSamePortDoNotDisturbTheCamera) {
    settings.cameraPort = 888;
    settings.parallelControl = true;
    port.recomputeCameraMask();
    // The guide value 0x50 lies within the upper four bits, 0xF0, of the port the camera uses too.
    // The camera must still see its own patterns, so that 3000 ms arrives as 3.0 s.
    port.guide = {888, 0x50, 0xF0};
    ASSERT_TRUE(port.unlockPortAccess(888));
    captureSky(3000);
    EXPECT_NEAR(source.simulator().exposureSeconds(), 3.0, 1e-9);
}

}  // namespace
}  // namespace nj::ports
