// The cooled camera when things go wrong: a connect that hangs, a missing
// library, the server lost or gone during an exposure, Escape while the
// image is awaited, and a camera that never delivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include "app/view/nightjarview.h"
#include "capture/capturecommands.h"
#include "common/textformat.h"
#include "imagefiles/fitsreader.h"
#include "sources/artemissource.h"
#include "sources/sourcecommands.h"
#include "tests/view/artemiscapturetest.h"

namespace nj::app {
namespace {

TEST_F(ArtemisCaptureTest, AConnectThatHangsEndsOnEscapeOrItsLimit) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string silent = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    // Through the program's command: Escape a moment after the connect began.
    view.deviceSettings.indiServer = silent;
    bool pumped = false;
    host.schedule(host.now() + 200, [&] {
        pumped = view.sourceState.artemisConnecting == 1;
        EXPECT_FALSE(view.commandState(sources::connectArtemisKey).enabled);
        // Nothing else may take the source slot while the camera connects.
        for (CommandKey key : {sources::disconnectKey, sources::connectVfwKeys[0]}) {
            EXPECT_FALSE(view.commandState(key).enabled);
            view.runCommand(key);
        }
        view.onKey(ViewKey::escape);
    });
    auto began = std::chrono::steady_clock::now();
    view.runCommand(sources::connectArtemisKey);
    EXPECT_TRUE(pumped) << "the window did not go on during the connect";
    EXPECT_TRUE(host.logged("Artemis driver connection failed"));
    EXPECT_TRUE(host.logged("Disconnect is not available while the camera connects"));
    EXPECT_EQ(view.connectedSource(), nullptr);
    // The library alone would wait 5 s for the silent server.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(4000));
    EXPECT_TRUE(view.commandState(sources::connectArtemisKey).enabled);

    // The limit, with nobody pressing anything.
    imagefiles::WorkingImage image;
    sources::ArtemisSource camera(
        host, image, NJ_ARTEMIS_LIBRARY,
        {[] { return 100; }, [] { return false; }, [] { return 1; }, [] { return 1; }, silent});
    camera.setConnectLimit(300);
    began = std::chrono::steady_clock::now();
    EXPECT_FALSE(camera.connect(0));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(4000));
    close(listener);

    // And the real server after both.
    view.deviceSettings.indiServer = server.address();
    connectCamera();
}

// An exposure another client asks for is not ours: its image does not end
// the wait for our own.
TEST_F(ArtemisCaptureTest, AMissingLibraryIsAFailedConnection) {
    view.deviceSettings.artemisLibrary = "libnosuchcameralibrary.so";
    view.runCommand(sources::connectArtemisKey);
    EXPECT_TRUE(host.logged("Artemis driver connection failed"));
    EXPECT_EQ(view.connectedSource(), nullptr);
    EXPECT_EQ(view.sourceState.artemisConnected(), 0);
}

// The server goes while the camera exposes for 30 s: the capture ends
// within moments, without waiting for the exposure, with one message. Once
// the server is back (at the address of the settings) the camera connects
// again and exposes as before, however often that happens.
TEST_F(ArtemisCaptureTest, AServerLostDuringTheExposureIsNoticedAtOnce) {
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(connectCamera());
        EXPECT_EQ(logCount("Artemis driver connected"), round);
        view.longExposure.exposureMs = 30000;
        view.captureSettings.totalImages = 1;
        view.captureSettings.framesPerImage = 1;
        view.runCommand(capture::captureStartKey);
        ASSERT_TRUE(view.capture.running());
        std::chrono::steady_clock::time_point stopped;
        bool noticed = false;
        host.schedule(host.now() + 1000, [&] {
            EXPECT_TRUE(exposureStateBecomes("Busy"));
            server.stop();
            stopped = std::chrono::steady_clock::now();
            auto* camera = dynamic_cast<sources::ArtemisSource*>(view.connectedSource());
            ASSERT_NE(camera, nullptr);
            while (camera->cameraAnswers() &&
                   std::chrono::steady_clock::now() - stopped < std::chrono::seconds(1))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            noticed = !camera->cameraAnswers();
        });
        host.runUntilIdle();
        EXPECT_TRUE(noticed) << "the camera still answered a second after its server went";
        EXPECT_FALSE(view.capture.running());
        EXPECT_EQ(lostReports(), round);
        EXPECT_EQ(host.messages.back().rfind("The video capture device is no longer accessible", 0),
                  0u)
            << host.messages.back();
        // The exposure wait ended there: the wait for the image never began.
        EXPECT_EQ(std::find(host.titles.begin(), host.titles.end(),
                            "Exposure time complete - awaiting image"),
                  host.titles.end());
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(10));
        EXPECT_FALSE(fs::exists(dir.file("ccd-000.fit")));
        EXPECT_EQ(view.connectedSource(), nullptr);
        EXPECT_EQ(view.sourceState.artemisConnected(), 0);
        ASSERT_TRUE(server.restart()) << "indiserver did not start again on its port";
        EXPECT_EQ(view.deviceSettings.indiServer, server.address());
    }
    // The camera of the server that came back takes pictures as usual.
    ASSERT_NO_FATAL_FAILURE(connectCamera());
    view.longExposure.exposureMs = 100;
    runCapture(view, host, 1, 1);
    EXPECT_TRUE(fs::exists(dir.file("ccd-000.fit")));
    EXPECT_EQ(lostReports(), 2);
}

TEST_F(ArtemisCaptureTest, AServerThatGoesAwayIsReportedOnceAndNothingIsSaved) {
    view.runCommand(sources::connectArtemisKey);
    ASSERT_NE(view.connectedSource(), nullptr);
    server.stop();
    runCapture(view, host, 3, 1);
    EXPECT_FALSE(view.capture.running());
    EXPECT_EQ(lostReports(), 1);
    EXPECT_EQ(view.connectedSource(), nullptr);
    EXPECT_EQ(view.sourceState.artemisConnected(), 0);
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
    EXPECT_EQ(view.sourceState.artemisConnected(), 1);

    // The camera takes the next exposure as usual.
    view.longExposure.exposureMs = 200;
    runCapture(view, host, 1, 1);
    EXPECT_TRUE(fs::exists(dir.file("ccd-000.fit")));
    EXPECT_EQ(lostReports(), 0);
}

TEST_F(ArtemisCaptureTest, ACameraThatNeverDeliversIsGivenUpAfterTheReadoutLimit) {
    imagefiles::WorkingImage image;
    bool abort = false;
    sources::ArtemisSource camera(host, image, NJ_ARTEMIS_LIBRARY,
                                  {[] { return 100; }, [&] { return abort; }, [] { return 1; },
                                   [] { return 1; }, server.address()});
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

// The card of a FITS header by keyword: its value text (up to a comment),
// empty when there is none.

}  // namespace
}  // namespace nj::app
