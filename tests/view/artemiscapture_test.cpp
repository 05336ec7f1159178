// The cooled camera through the whole program: our camera library over an
// INDI server running the CCD simulator, real 16-bit exposures into FITS.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "app/view/nightjarview.h"
#include "capture/capturecommands.h"
#include "imagefiles/fitsreader.h"
#include "sources/artemissource.h"
#include "sources/sourcecommands.h"
#include "tests/support/indiserver.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::app {
namespace {

namespace fs = std::filesystem;

class ArtemisCaptureTest : public ::testing::Test {
  protected:
    ArtemisCaptureTest() : view(host) {
        view.captureSettings.imageDirectory = dir.dir();
        view.captureSettings.fileNamePrefix = "ccd-";
        view.captureSettings.captureMethod = common::CaptureMethod::scratchFile;
        view.longExposure.exposureMs = 200;
        view.deviceSettings.artemisLibrary = NJ_ARTEMIS_LIBRARY;
    }

    void SetUp() override {
        ASSERT_TRUE(server.running()) << "indiserver with indi_simulator_ccd did not start";
        server.useForCameraLibrary();
    }

    void capture(int images, int frames) {
        view.captureSettings.totalImages = images;
        view.captureSettings.framesPerImage = frames;
        view.runCommand(capture::captureStartKey);
        ASSERT_TRUE(view.capture.running());
        host.runUntilIdle();
    }

    int lostReports() const {
        return static_cast<int>(
            std::count_if(host.messages.begin(), host.messages.end(), [](const std::string& m) {
                return m.starts_with("The video capture device is no longer accessible");
            }));
    }

    // The camera's exposure state as the server reports it, waited for in
    // real time (the camera's own) up to a few seconds.
    bool exposureStateBecomes(const std::string& state) const {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (server.property("CCD Simulator.CCD_EXPOSURE._STATE") != state) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    test::IndiServer server;
    test::TempDir dir;
    test::TestHost host;
    CNightjarView view;
};

TEST_F(ArtemisCaptureTest, ConnectExposeIntoFitsAndDisconnect) {
    EXPECT_TRUE(view.commandState(sources::connectArtemisKey).enabled);
    view.runCommand(sources::connectArtemisKey);
    ASSERT_TRUE(host.logged("Artemis driver connected"));
    EXPECT_TRUE(view.commandState(sources::connectArtemisKey).checked);
    ASSERT_NE(view.connectedSource(), nullptr);
    const int width = view.image.imageWidth;
    const int height = view.image.imageHeight;
    EXPECT_GT(width, 0);
    EXPECT_EQ(host.windowFits.back(), std::make_pair(width, height));

    // Noise over the whole 16-bit range, more than an 8-bit camera could give.
    ASSERT_TRUE(server.setProperty("CCD Simulator.SIMULATOR_SETTINGS.SIM_NOISE=2000"));
    capture(2, 1);
    EXPECT_TRUE(host.logged("End capture"));
    EXPECT_EQ(lostReports(), 0);
    for (const char* name : {"ccd-000.fit", "ccd-001.fit"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(dir.file(name)));
        const std::uintmax_t data = static_cast<std::uintmax_t>(width) * height * 4;
        EXPECT_EQ(fs::file_size(dir.file(name)), 2880 + (data + 2879) / 2880 * 2880);
        // The exposure the camera made, as written in the card itself.
        std::ifstream file(dir.file(name), std::ios::binary);
        std::string header(2880, '\0');
        file.read(header.data(), 2880);
        EXPECT_NE(header.find("EXPTIME =                0.200 / exposure time in secs"),
                  std::string::npos);
        imagefiles::WorkingImage image;
        ASSERT_TRUE(imagefiles::readFitsFile(image, dir.file(name), host, host));
        EXPECT_DOUBLE_EQ(image.meta.exposureSeconds, 0.2);
        const auto [low, high] = std::minmax_element(image.planeRed.begin(), image.planeRed.end());
        EXPECT_GE(*low, 0);
        EXPECT_LE(*high, 65535);
        EXPECT_GT(*high, 255);
        const std::set<std::int32_t> values(image.planeRed.begin(), image.planeRed.end());
        EXPECT_GT(values.size(), 255u) << *low << ".." << *high;
    }
    for (const char* title : {"Nightjar - exposure 0 seconds remaining (image 2/2)",
                              "Exposure time complete - awaiting image", "Image readout finished"})
        EXPECT_NE(std::find(host.titles.begin(), host.titles.end(), title), host.titles.end())
            << title;

    view.runCommand(sources::disconnectKey);
    EXPECT_TRUE(host.logged("Artemis driver disconnected"));
    EXPECT_EQ(view.connectedSource(), nullptr);
    EXPECT_EQ(view.sourceState.artemisConnected, 0);
}

TEST_F(ArtemisCaptureTest, AMissingLibraryIsAFailedConnection) {
    view.deviceSettings.artemisLibrary = "libnosuchcameralibrary.so";
    view.runCommand(sources::connectArtemisKey);
    EXPECT_TRUE(host.logged("Artemis driver connection failed"));
    EXPECT_EQ(view.connectedSource(), nullptr);
    EXPECT_EQ(view.sourceState.artemisConnected, 0);
}

TEST_F(ArtemisCaptureTest, AServerThatGoesAwayIsReportedOnceAndNothingIsSaved) {
    view.runCommand(sources::connectArtemisKey);
    ASSERT_NE(view.connectedSource(), nullptr);
    server.stop();
    capture(3, 1);
    EXPECT_FALSE(view.capture.running());
    EXPECT_EQ(lostReports(), 1);
    EXPECT_EQ(view.connectedSource(), nullptr);
    EXPECT_EQ(view.sourceState.artemisConnected, 0);
    EXPECT_FALSE(fs::exists(dir.file("ccd-000.fit")));
}

TEST_F(ArtemisCaptureTest, EscapeWhileWaitingForTheImageStopsTheExposureAndKeepsTheCamera) {
    view.runCommand(sources::connectArtemisKey);
    ASSERT_NE(view.connectedSource(), nullptr);
    // The camera exposes for 20 s of real time while the window's clock runs
    // on: Escape comes when the wait for the image has begun, once the
    // camera is seen exposing.
    view.longExposure.exposureMs = 20000;
    view.captureSettings.totalImages = 1;
    view.captureSettings.framesPerImage = 1;
    view.runCommand(capture::captureStartKey);
    ASSERT_TRUE(view.capture.running());
    host.schedule(host.now() + 60000, [this] {
        EXPECT_TRUE(exposureStateBecomes("Busy"));
        view.onKey(ViewKey::escape);
    });
    host.runUntilIdle();

    EXPECT_FALSE(view.capture.running());
    EXPECT_NE(std::find(host.titles.begin(), host.titles.end(),
                        "Exposure time complete - awaiting image"),
              host.titles.end());
    // The camera took the abort: it is idle long before the 20 s are over.
    EXPECT_TRUE(exposureStateBecomes("Idle"));
    EXPECT_FALSE(fs::exists(dir.file("ccd-000.fit")));
    EXPECT_EQ(lostReports(), 0);
    ASSERT_NE(view.connectedSource(), nullptr);
    EXPECT_EQ(view.sourceState.artemisConnected, 1);

    // The camera takes the next exposure as usual.
    view.longExposure.exposureMs = 200;
    capture(1, 1);
    EXPECT_TRUE(fs::exists(dir.file("ccd-000.fit")));
    EXPECT_EQ(lostReports(), 0);
}

TEST_F(ArtemisCaptureTest, ACameraThatNeverDeliversIsGivenUpAfterTheReadoutLimit) {
    imagefiles::WorkingImage image;
    bool abort = false;
    sources::ArtemisSource camera(
        host, image, NJ_ARTEMIS_LIBRARY,
        {[] { return 100; }, [&] { return abort; }, [] { return 1; }, [] { return 1; }});
    ASSERT_TRUE(camera.connect(0));
    image.imageWidth = camera.frameSize().width;
    image.imageHeight = camera.frameSize().height;
    image.planeRed.assign(static_cast<std::size_t>(image.imageWidth) * image.imageHeight, -1);
    // The camera keeps its images to itself: none ever reaches us.
    ASSERT_TRUE(server.setProperty("CCD Simulator.UPLOAD_MODE.UPLOAD_LOCAL=On"));
    camera.setReadoutLimit(1500);
    EXPECT_FALSE(camera.grab());
    EXPECT_TRUE(camera.deviceLost());
    EXPECT_TRUE(std::all_of(image.planeRed.begin(), image.planeRed.end(),
                            [](std::int32_t v) { return v == -1; }));
    camera.disconnect();
}

}  // namespace
}  // namespace nj::app
