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

#include "app/view/nightjarview.h"
#include "capture/capturecommands.h"
#include "common/textformat.h"
#include "imagefiles/fitsreader.h"
#include "sources/artemissource.h"
#include "sources/sourcecommands.h"
#include "tests/view/artemiscapturetest.h"

namespace nj::app {
namespace {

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
    runCapture(view, host, 2, 1);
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
    EXPECT_EQ(view.sourceState.artemisConnected(), 0);

    // Connected again, the camera exposes as before.
    connectCamera();
    runCapture(view, host, 1, 1);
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
        runCapture(view, host, 1, 1);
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
    runCapture(view, host, 1, 1);
    imagefiles::WorkingImage image;
    ASSERT_TRUE(imagefiles::readFitsFile(image, dir.file("ccd-000.fit"), host, host));
    EXPECT_EQ(image.imageWidth, sensorWidth / 2);
    EXPECT_EQ(static_cast<std::size_t>(image.imageWidth) * image.imageHeight * 4, pixels);
}

// Escape, or the connect limit, gives up a server that takes the connection
// and never says anything; the window goes on meanwhile.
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

// The camera keeps its own copy of each image it makes (the FITS file of
// its driver, in folder) besides sending it: what the camera says it did.
void keepCameraCopies(const test::IndiServer& server, const std::string& folder) {
    fs::create_directories(folder);
    ASSERT_TRUE(server.setProperty(
        "CCD Simulator.UPLOAD_SETTINGS.UPLOAD_DIR;UPLOAD_PREFIX=" + folder + ";own_XXX"));
    ASSERT_TRUE(server.setProperty("CCD Simulator.UPLOAD_MODE.UPLOAD_BOTH=On"));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (server.property("CCD Simulator.UPLOAD_MODE.UPLOAD_BOTH") != "On") {
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the camera keeps no copies";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The camera's copy of its last image (the only one in folder); empty when
// it kept none.
std::string cameraCopy(const std::string& folder) {
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        files.push_back(entry.path().string());
    return files.size() == 1 ? files.front() : std::string();
}

// The camera's controls as the controls dialog applies them: a set-point the
// simulator reaches, a gain; the FITS file then tells them, with the
// binning, pixel size and camera.
TEST_F(ArtemisCaptureTest, ControlsAreAppliedAndTheImageCarriesTheCamerasCards) {
    connectCamera();
    const std::string own = dir.file("camera");
    ASSERT_NO_FATAL_FAILURE(keepCameraCopies(server, own));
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
    runCapture(view, host, 1, 1);
    const std::string file = dir.file("ccd-000.fit");
    ASSERT_TRUE(fs::exists(file));
    EXPECT_NEAR(std::stod(headerCard(file, "CCD-TEMP")), -1.0, 0.3);
    // The temperature the camera itself wrote with the image.
    const std::string copy = cameraCopy(own);
    ASSERT_FALSE(copy.empty()) << "the camera kept no copy of its image";
    EXPECT_NEAR(std::stod(headerCard(file, "CCD-TEMP")), std::stod(headerCard(copy, "CCD-TEMP")),
                0.05);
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

// An exposure of each length through the program, set up as a user sets it
// (the server of the settings, no device named): the camera exposes as
// long as asked, its image comes no sooner, and the file's EXPTIME is the
// exposure the camera made. The upper bound only keeps a lost image from
// passing; it measures nothing.
class ArtemisExposureTest : public ArtemisCaptureTest, public ::testing::WithParamInterface<int> {};

TEST_P(ArtemisExposureTest, TheImageComesAfterItsExposureAndTellsItsLength) {
    const int ms = GetParam();
    ASSERT_NO_FATAL_FAILURE(connectCamera());
    const std::string own = dir.file("camera");
    ASSERT_NO_FATAL_FAILURE(keepCameraCopies(server, own));
    // A driver ends an exposure at its next poll: the simulator's 1 s at
    // first would hide a short exposure made too short.
    ASSERT_NO_FATAL_FAILURE(setCamera("POLLING_PERIOD", "PERIOD_MS", {50}));
    view.longExposure.exposureMs = ms;
    const std::int64_t windowBegan = host.now();
    const auto began = std::chrono::steady_clock::now();
    runCapture(view, host, 1, 1);
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_GE(took, std::chrono::milliseconds(ms));
    EXPECT_LT(took, std::chrono::milliseconds(ms) + std::chrono::seconds(30));
    // The window counted the exposure down on its own clock as well.
    EXPECT_GE(host.now() - windowBegan, ms);
    EXPECT_EQ(lostReports(), 0);

    const std::string file = dir.file("ccd-000.fit");
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(headerCard(file, "EXPTIME"), common::format("%.3f", ms / 1000.0));
    const std::string copy = cameraCopy(own);
    ASSERT_FALSE(copy.empty()) << "the camera kept no copy of its image";
    EXPECT_NEAR(std::stod(headerCard(file, "EXPTIME")), std::stod(headerCard(copy, "EXPTIME")),
                0.0005);
    imagefiles::WorkingImage image;
    ASSERT_TRUE(imagefiles::readFitsFile(image, file, host, host));
    EXPECT_DOUBLE_EQ(image.meta.exposureSeconds, ms / 1000.0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ArtemisExposureTest, ::testing::Values(100, 1000, 5000),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "ms";
                         });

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
