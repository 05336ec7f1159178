// The cooled camera through the whole program: our camera library over an
// INDI server running the CCD simulator, real 16-bit exposures into FITS.
// The server is set as the user sets it (the program's INDI settings, no
// device named), never through the environment.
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
#include "sources/v4l2dialogs.h"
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
        view.deviceSettings.indiServer = server.address();
        view.deviceSettings.indiCamera.clear();
    }

    void connectCamera() {
        view.runCommand(sources::connectArtemisKey);
        ASSERT_TRUE(host.logged("Artemis driver connected"));
        ASSERT_NE(view.connectedSource(), nullptr);
    }

    // Sets a camera's number vector as another client would (the elements
    // and values each joined by ";"), and waits until the server reports
    // the values back.
    void setCamera(const std::string& vector, const std::string& elements,
                   const std::vector<int>& values) {
        std::string joined;
        for (int v : values) joined += (joined.empty() ? "" : ";") + std::to_string(v);
        ASSERT_TRUE(server.setProperty("CCD Simulator." + vector + "." + elements + "=" + joined))
            << vector;
        std::vector<std::string> names;
        for (std::size_t at = 0, next; at <= elements.size(); at = next + 1) {
            next = std::min(elements.find(';', at), elements.size());
            names.push_back(elements.substr(at, next - at));
        }
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (std::size_t i = 0; i < names.size(); ++i)
            while (std::stod(server.property("CCD Simulator." + vector + "." + names[i])) !=
                   values[i]) {
                ASSERT_LT(std::chrono::steady_clock::now(), limit) << vector << "." << names[i];
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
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
    ASSERT_EQ(std::getenv("NIGHTJAR_INDI_SERVER"), nullptr);
    ASSERT_EQ(std::getenv("NIGHTJAR_INDI_DEVICE"), nullptr);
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

    // Connected again, the camera exposes as before.
    connectCamera();
    capture(1, 1);
    EXPECT_TRUE(fs::exists(dir.file("ccd-002.fit")));
}

// The camera's frame and binning as another client (or the camera's own
// tool) set them: every saved image has the size the camera sends, and only
// the simulator's pixel values.
TEST_F(ArtemisCaptureTest, ImagesFollowTheCamerasBinningAndFrame) {
    connectCamera();
    const int sensorWidth = view.image.imageWidth;
    const int sensorHeight = view.image.imageHeight;
    view.longExposure.exposureMs = 100;
    ASSERT_TRUE(server.setProperty("CCD Simulator.SIMULATOR_SETTINGS.SIM_NOISE=50"));
    struct Case {
        const char* name;
        int bin, x, y, width, height;  // width 0: the whole sensor
        int fileWidth, fileHeight;
    };
    const Case cases[] = {
        {"binning 2", 2, 0, 0, 0, 0, sensorWidth / 2, sensorHeight / 2},
        {"64x64 sub-frame", 1, 100, 120, 64, 64, 64, 64},
        {"sub-frame binned 2", 2, 0, 0, 200, 100, 100, 50},
        {"whole sensor again", 1, 0, 0, 0, 0, sensorWidth, sensorHeight},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCamera("CCD_BINNING", "HOR_BIN;VER_BIN", {c.bin, c.bin});
        setCamera("CCD_FRAME", "X;Y;WIDTH;HEIGHT",
                  {c.x, c.y, c.width ? c.width : sensorWidth, c.height ? c.height : sensorHeight});
        capture(1, 1);
        const std::string name = common::format("ccd-%03d.fit", number++);
        ASSERT_TRUE(fs::exists(dir.file(name))) << name;
        imagefiles::WorkingImage image;
        ASSERT_TRUE(imagefiles::readFitsFile(image, dir.file(name), host, host));
        EXPECT_EQ(image.imageWidth, c.fileWidth);
        EXPECT_EQ(image.imageHeight, c.fileHeight);
        // Sky background and noise of the simulator: nothing like the
        // patterns of memory past an image (zeros, pointers, other images).
        std::vector<std::int32_t> values = image.planeRed;
        std::sort(values.begin(), values.end());
        const std::int32_t median = values[values.size() / 2];
        const auto outside = std::count_if(values.begin(), values.end(), [median](std::int32_t v) {
            return std::abs(v - median) > 2000;
        });
        EXPECT_LT(outside, static_cast<long>(values.size() / 100)) << "median " << median;
    }
    EXPECT_EQ(lostReports(), 0);
}

TEST_F(ArtemisCaptureTest, AnImageOfAnotherSizeDuringACaptureIsRefusedAndEndsIt) {
    connectCamera();
    const int sensorWidth = view.image.imageWidth;
    const std::size_t pixels = static_cast<std::size_t>(sensorWidth) * view.image.imageHeight;
    view.longExposure.exposureMs = 1000;
    view.captureSettings.totalImages = 3;
    view.captureSettings.framesPerImage = 1;
    view.runCommand(capture::captureStartKey);
    ASSERT_TRUE(view.capture.running());
    // While the first exposure runs, another client bins the camera.
    host.schedule(host.now() + 60000, [this] {
        EXPECT_TRUE(exposureStateBecomes("Busy"));
        ASSERT_TRUE(server.setProperty("CCD Simulator.CCD_BINNING.HOR_BIN;VER_BIN=2;2"));
    });
    host.runUntilIdle();
    EXPECT_FALSE(view.capture.running());
    EXPECT_EQ(
        std::count_if(host.messages.begin(), host.messages.end(),
                      [](const std::string& m) { return m.starts_with("The camera sent a "); }),
        1);
    EXPECT_FALSE(fs::exists(dir.file("ccd-000.fit")));
    EXPECT_EQ(view.image.planeRed.size(), pixels);
    EXPECT_EQ(lostReports(), 0);
    EXPECT_NE(view.connectedSource(), nullptr);
    // The next capture takes the new size.
    view.longExposure.exposureMs = 100;
    capture(1, 1);
    imagefiles::WorkingImage image;
    ASSERT_TRUE(imagefiles::readFitsFile(image, dir.file("ccd-000.fit"), host, host));
    EXPECT_EQ(image.imageWidth, sensorWidth / 2);
    EXPECT_EQ(static_cast<std::size_t>(image.imageWidth) * image.imageHeight * 4, pixels);
}

// Escape, or the connect limit, gives up a server that takes the connection
// and never says anything; the window goes on meanwhile.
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
        view.onKey(ViewKey::escape);
    });
    auto began = std::chrono::steady_clock::now();
    view.runCommand(sources::connectArtemisKey);
    EXPECT_TRUE(pumped) << "the window did not go on during the connect";
    EXPECT_TRUE(host.logged("Artemis driver connection failed"));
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
TEST_F(ArtemisCaptureTest, OnlyTheImageOfOurOwnExposureIsReady) {
    sources::ArtemisLibrary library;
    ASSERT_TRUE(library.load(NJ_ARTEMIS_LIBRARY));
    library.useServer(server.address(), "");
    ASSERT_EQ(library.connect(1, -1), 1);
    ASSERT_TRUE(server.setProperty("CCD Simulator.CCD_EXPOSURE.CCD_EXPOSURE_VALUE=0.1"));
    EXPECT_TRUE(exposureStateBecomes("Busy"));
    EXPECT_TRUE(exposureStateBecomes("Ok"));
    // The other client's image has come (the server sends it to every
    // client that takes images) by the time the exposure says Ok.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(library.imageReady(), 0);

    ASSERT_EQ(library.startExposure(0.1f), 1);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!library.imageReady() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(library.imageReady(), 1);
    int width = 0, height = 0;
    ASSERT_EQ(library.frameSize(width, height), 1);
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) * height);
    int w = 0, h = 0;
    EXPECT_EQ(library.copyImage(pixels.data(), static_cast<int>(pixels.size()) - 1, w, h), 0);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(width, height));
    EXPECT_EQ(library.copyImage(pixels.data(), static_cast<int>(pixels.size()), w, h), 1);
    library.connect(0, -1);
}

TEST_F(ArtemisCaptureTest, TheEnvironmentOverridesTheSettingsForScripts) {
    view.deviceSettings.indiServer = "127.0.0.1:1";  // nothing there
    view.deviceSettings.indiCamera = "No Such Camera";
    setenv("NIGHTJAR_INDI_SERVER", server.address().c_str(), 1);
    setenv("NIGHTJAR_INDI_DEVICE", "CCD Simulator", 1);
    view.runCommand(sources::connectArtemisKey);
    unsetenv("NIGHTJAR_INDI_SERVER");
    unsetenv("NIGHTJAR_INDI_DEVICE");
    EXPECT_TRUE(host.logged("Artemis driver connected"));
}

TEST_F(ArtemisCaptureTest, AMissingLibraryIsAFailedConnection) {
    view.deviceSettings.artemisLibrary = "libnosuchcameralibrary.so";
    view.runCommand(sources::connectArtemisKey);
    EXPECT_TRUE(host.logged("Artemis driver connection failed"));
    EXPECT_EQ(view.connectedSource(), nullptr);
    EXPECT_EQ(view.sourceState.artemisConnected, 0);
}

// The server goes while the camera exposes for 30 s: the capture ends
// within moments, without waiting for the exposure.
TEST_F(ArtemisCaptureTest, AServerLostDuringTheExposureIsNoticedAtOnce) {
    connectCamera();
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
    EXPECT_EQ(lostReports(), 1);
    // The exposure wait ended there: the wait for the image never began.
    EXPECT_EQ(std::find(host.titles.begin(), host.titles.end(),
                        "Exposure time complete - awaiting image"),
              host.titles.end());
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(10));
    EXPECT_FALSE(fs::exists(dir.file("ccd-000.fit")));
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
std::string headerCard(const std::string& path, const std::string& keyword) {
    std::ifstream file(path, std::ios::binary);
    std::string header(2880 * 2, ' ');
    file.read(header.data(), static_cast<std::streamsize>(header.size()));
    for (std::size_t at = 0; at + 80 <= header.size(); at += 80) {
        const std::string card = header.substr(at, 80);
        if (card.rfind("END ", 0) == 0) break;
        if (card.substr(0, 8) != (keyword + "        ").substr(0, 8) || card[8] != '=') continue;
        std::string value = card.substr(10, card.find(" /", 10) - 10);
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of(' ') + 1);
        return value;
    }
    return {};
}

// The camera's controls as the controls dialog applies them: a set-point the
// simulator reaches, a gain; the FITS file then tells them, with the
// binning, pixel size and camera.
TEST_F(ArtemisCaptureTest, ControlsAreAppliedAndTheImageCarriesTheCamerasCards) {
    connectCamera();
    std::vector<std::string> names;
    host.answerDialog<sources::V4l2SourceDialog>([&](sources::V4l2SourceDialog& dialog) {
        for (const sources::DeviceControl& c : dialog.controls) names.push_back(c.name);
        dialog.controls = dialog.applyControl(artemisSetPoint, -1);
        dialog.controls = dialog.applyControl(artemisGain, 50);
        dialog.controls = dialog.applyControl(artemisBinning, 2);
        return true;
    });
    EXPECT_TRUE(view.commandState(sources::videoSourceKey).enabled);
    const int sensorWidth = view.image.imageWidth;
    view.runCommand(sources::videoSourceKey);
    EXPECT_EQ(names, (std::vector<std::string>{"Gain", "Offset", "Binning", "Frame left",
                                               "Frame top", "Frame width", "Frame height", "Cooler",
                                               "Temperature set-point (C)", "Temperature (C)"}));
    // The frame follows the binning.
    EXPECT_EQ(view.image.imageWidth, sensorWidth / 2);
    EXPECT_EQ(server.property("CCD Simulator.CCD_GAIN.GAIN"), "50");

    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::stod(server.property("CCD Simulator.CCD_TEMPERATURE.CCD_TEMPERATURE_VALUE")) >
           -0.95) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the simulator did not cool";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    view.longExposure.exposureMs = 100;
    capture(1, 1);
    const std::string file = dir.file("ccd-000.fit");
    ASSERT_TRUE(fs::exists(file));
    EXPECT_NEAR(std::stod(headerCard(file, "CCD-TEMP")), -1.0, 0.3);
    EXPECT_EQ(headerCard(file, "SET-TEMP"), "-1");
    EXPECT_EQ(headerCard(file, "GAIN"), "50");
    EXPECT_EQ(headerCard(file, "OFFSET"), "0");
    EXPECT_EQ(headerCard(file, "XBINNING"), "2");
    EXPECT_EQ(headerCard(file, "YBINNING"), "2");
    EXPECT_NEAR(std::stod(headerCard(file, "XPIXSZ")), 10.4, 0.01);
    EXPECT_NEAR(std::stod(headerCard(file, "YPIXSZ")), 10.4, 0.01);
    EXPECT_EQ(headerCard(file, "INSTRUME"), "'CCD Simulator'");
    // Our own reader takes the file as ever.
    imagefiles::WorkingImage image;
    ASSERT_TRUE(imagefiles::readFitsFile(image, file, host, host));
    EXPECT_EQ(image.imageWidth, sensorWidth / 2);
    EXPECT_TRUE(image.meta.cameraCards.empty());
}

// A script connects the camera of the settings and captures from it; its
// wait ends when the capture does.
TEST_F(ArtemisCaptureTest, AScriptConnectsTheCameraAndCapturesFromIt) {
    view.longExposure.exposureMs = 100;
    std::ofstream(dir.file("run.txt")) << "connectcamera:\nsettotalimages:2\nsetfilename:scr-\n"
                                          "startcapture:\nmessage:done\n";
    view.script.runScript(dir.file("run.txt"));
    host.runUntilIdle();
    EXPECT_TRUE(host.logged("Artemis driver connected"));
    EXPECT_TRUE(fs::exists(dir.file("scr-000.fit")));
    EXPECT_TRUE(fs::exists(dir.file("scr-001.fit")));
    EXPECT_EQ(std::count(host.messages.begin(), host.messages.end(),
                         "Script cannot start capture without a driver connected"),
              0);
    EXPECT_FALSE(view.capture.running());
}

}  // namespace
}  // namespace nj::app
