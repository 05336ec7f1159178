// A SANE device (the test backend) through the whole program as the TWAIN
// source: choice, capture into FITS files, device gone, disconnect.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "app/view/nightjarview.h"
#include "capture/capturecommands.h"
#include "capture/imageops.h"
#include "imagefiles/dibframe.h"
#include "imagefiles/fitsreader.h"
#include "ports/fakeports.h"
#include "ports/longexposurecommands.h"
#include "ports/sac8dialog.h"
#include "sources/sourcecommands.h"
#include "sources/twainsource.h"
#include "tests/support/devicetests.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"
#include "tests/view/viewcapture.h"

namespace nj::app {
namespace {

namespace fs = std::filesystem;

class TwainCaptureTest : public ::testing::Test {
  protected:
    TwainCaptureTest() : view(host) {
        captureInto(view, dir.dir(), "still-");
        view.captureSettings.captureMethod = common::CaptureMethod::scratchFile;
    }

    // Chooses the SANE device of this name in the source dialog.
    void choose(const std::string& name) {
        // The callback runs later, when the command opens the dialog. If no device has the wanted
        // name, chosen keeps its starting value, and a negative one counts as a cancel.
        host.answerDialog<sources::TwainSourceDialog>([name](sources::TwainSourceDialog& d) {
            for (std::size_t i = 0; i < d.devices.size(); ++i)
                if (d.devices[i].name == name) d.chosen = static_cast<int>(i);
            return d.chosen >= 0;
        });
        view.runCommand(sources::connectTwainKey);
    }

    // The host is declared before the view because the view is built on it and must be destroyed
    // first.
    test::TempDir dir;
    test::TestHost host;
    CNightjarView view;
};

TEST_F(TwainCaptureTest, ChooseCaptureAndDisconnect) {
    test::useSaneTestBackend();
    EXPECT_TRUE(view.commandState(sources::connectTwainKey).enabled);
    choose("test:1");
    ASSERT_NE(view.connectedSource(), nullptr);
    EXPECT_EQ(view.sourceState.twainConnected(), 1);
    const std::string label = view.connectedSource()->name();
    EXPECT_TRUE(host.logged("Twain driver " + label + " selected"));
    EXPECT_EQ(view.longExposure.twainWindowTitle, label);
    EXPECT_FALSE(view.commandState(sources::connectTwainKey).enabled);

    runCapture(view, host, 2, 2);
    EXPECT_TRUE(host.logged("End capture"));
    // Each acquisition waited for the button press of timer 2.
    EXPECT_GE(std::count_if(host.timerTicks.begin(), host.timerTicks.end(),
                            [](const auto& tick) { return tick.second == host::twainButtonTimer; }),
              4);
    EXPECT_FALSE(host.timerActive(host::twainButtonTimer));
    for (const char* name : {"still-000.fit", "still-001.fit"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(dir.file(name)));
        imagefiles::WorkingImage image;
        ASSERT_TRUE(imagefiles::readFitsFile(image, dir.file(name), host, host));
        EXPECT_NEAR(image.imageWidth, 39, 1);  // 40 mm at 25 dots per inch
        EXPECT_NEAR(image.imageHeight, 29, 1);
        const std::uintmax_t data =
            static_cast<std::uintmax_t>(image.imageWidth) * image.imageHeight * 4;
        EXPECT_EQ(fs::file_size(dir.file(name)), 2880 + (data + 2879) / 2880 * 2880);
        const std::set<std::int32_t> values(image.planeRed.begin(), image.planeRed.end());
        EXPECT_GT(values.size(), 2u);
    }

    view.runCommand(sources::disconnectKey);
    EXPECT_EQ(view.connectedSource(), nullptr);
    EXPECT_EQ(view.sourceState.lastDriver, sources::lastDriverTwain);
    EXPECT_TRUE(view.commandState(sources::connectTwainKey).enabled);
}

TEST_F(TwainCaptureTest, NoChoiceLeavesTheSourceUnselectedAndLogsNothing) {
    test::useSaneTestBackend();
    host.answerDialog<sources::TwainSourceDialog>(
        [](sources::TwainSourceDialog&) { return false; });
    view.runCommand(sources::connectTwainKey);
    EXPECT_EQ(view.sourceState.twainConnected(), 0);
    EXPECT_EQ(view.connectedSource(), nullptr);
    EXPECT_FALSE(std::any_of(host.logLines.begin(), host.logLines.end(), [](const std::string& l) {
        return l.find("Twain") != std::string::npos;
    }));
}

TEST_F(TwainCaptureTest, AnInputOutputErrorIsReportedOnceAndNothingIsSaved) {
    test::useSaneTestBackend("read-status-code \"SANE_STATUS_IO_ERROR\"\n");
    choose("test:0");
    ASSERT_NE(view.connectedSource(), nullptr);
    runCapture(view, host, 3, 2);
    EXPECT_FALSE(view.capture.running());
    EXPECT_EQ(
        std::count_if(host.messages.begin(), host.messages.end(),
                      [](const std::string& m) {
                          return m.starts_with("The video capture device is no longer accessible");
                      }),
        1);
    EXPECT_EQ(view.connectedSource(), nullptr);
    EXPECT_EQ(view.sourceState.twainConnected(), 0);
    EXPECT_FALSE(fs::exists(dir.file("still-000.fit")));
    EXPECT_FALSE(fs::exists(dir.file("tempgrab.bmp")));
}

// A slow scan is read beside the window: Escape pressed during it reaches
// the view, cancels the scan and ends the capture; the device stays.
TEST_F(TwainCaptureTest, EscapeDuringASlowScanEndsTheCaptureAndKeepsTheDevice) {
    test::useSaneTestBackend(
        "mode Gray\ntest-picture \"Solid black\"\nresolution 600.0\nbr_x 100.0\nbr_y 100.0\n"
        "read-delay true\nread-delay-duration 200000\n");
    choose("test:0");
    ASSERT_NE(view.connectedSource(), nullptr);
    host.schedule(host.now() + 1000, [this] { view.onKey(ViewKey::escape); });
    runCapture(view, host, 1, 1);
    EXPECT_FALSE(view.capture.running());
    EXPECT_TRUE(host.logged("Frame capture failed"));  // the scan under way was cancelled
    EXPECT_FALSE(fs::exists(dir.file("still-000.fit")));
    EXPECT_TRUE(host.messages.empty());
    ASSERT_NE(view.connectedSource(), nullptr);
    EXPECT_FALSE(view.connectedSource()->deviceLost());
}

// "Video Preview" of a TWAIN source makes one acquisition through the
// program's own wiring, into the scratch file.
TEST_F(TwainCaptureTest, VideoPreviewAcquiresOneFrameIntoTheScratchFile) {
    test::useSaneTestBackend();
    choose("test:1");
    ASSERT_EQ(view.sourceState.twainConnected(), 1);
    EXPECT_TRUE(view.commandState(sources::videoPreviewKey).enabled);
    view.runCommand(sources::videoPreviewKey);
    EXPECT_TRUE(host.logged("Twain preview visited"));
    const imagefiles::DibReadResult read = imagefiles::readDibFile(dir.file("tempgrab.bmp"));
    ASSERT_EQ(read.status, imagefiles::DibReadStatus::ok);
    EXPECT_GT(read.frame.width, 0);
    EXPECT_GT(read.frame.height, 0);
    EXPECT_FALSE(fs::exists(dir.file("still-000.fit"))) << "a preview saves no image";
}

// While the preview's scan is under way the window is live, but the commands
// that would take the scanner away or read it too are held with a notice;
// Escape then ends the scan and the device stays.
TEST_F(TwainCaptureTest, SourceCommandsAreHeldWhileThePreviewScans) {
    test::useSaneTestBackend(
        "mode Gray\ntest-picture \"Solid black\"\nresolution 600.0\nbr_x 100.0\nbr_y 100.0\n"
        "read-delay true\nread-delay-duration 200000\n");
    choose("test:0");
    ASSERT_NE(view.connectedSource(), nullptr);
    const sources::FrameSource* scanner = view.connectedSource();
    const CommandKey held[] = {sources::disconnectKey, sources::videoPreviewKey,
                               capture::captureStartKey};
    std::vector<bool> enabledDuringScan;
    host.schedule(host.now() + 500, [&] {
        for (CommandKey key : held) {
            enabledDuringScan.push_back(view.commandState(key).enabled);
            view.runCommand(key);
        }
    });
    host.schedule(host.now() + 1000, [this] { view.onKey(ViewKey::escape); });
    view.runCommand(sources::videoPreviewKey);
    EXPECT_EQ(enabledDuringScan, std::vector<bool>(std::size(held), false));
    for (const char* text : {"Disconnect", "Video Preview", "Start"})
        EXPECT_TRUE(host.logged(std::string(text) + " is not available while a frame is taken"))
            << text;
    EXPECT_FALSE(view.capture.running());
    EXPECT_EQ(view.connectedSource(), scanner);
    EXPECT_FALSE(view.connectedSource()->deviceLost());
    // Once the scan has ended the commands are free again.
    EXPECT_TRUE(view.commandState(sources::disconnectKey).enabled);
    view.runCommand(sources::disconnectKey);
    EXPECT_EQ(view.connectedSource(), nullptr);
}

// Monochrome planeRed of a scratch file as the capture decodes it.
imagefiles::WorkingImage decoded(const std::string& path) {
    const imagefiles::DibReadResult read = imagefiles::readDibFile(path);
    imagefiles::WorkingImage image;
    image.imageWidth = read.frame.width;
    image.imageHeight = read.frame.height;
    // The size must be set before the planes are allocated, and the planes cleared before the
    // frame is added, because adding sums onto what is already there.
    capture::allocateImage(image, false);
    capture::clearImage(image, false);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(capture::addDibFrame(image, read.frame));
    return image;
}

// The SAC8 camera set up through its dialog, in high-resolution mode: the
// camera lines get the exposure sequence and both field patterns, and the
// saved image holds the two acquisitions row by row.
TEST_F(TwainCaptureTest, Sac8HighResolutionFrameInterleavesTwoAcquisitions) {
    test::useSaneTestBackend("test-picture \"Grid\"\n");
    auto lines = std::make_unique<ports::FakePortFactory>(&host);
    ports::FakePortFactory& port = *lines;
    view.portFactory.useSimulator(std::move(lines));
    choose("test:0");
    host.answerDialog<ports::Sac8CameraDialog>([](ports::Sac8CameraDialog& d) {
        d.portButton = ports::lpt1Button;
        d.highResolution = true;
        d.exposureMs = 1000;
        return true;
    });
    view.runCommand(ports::longExposureSetupKey);
    ASSERT_TRUE(view.longExposure.parallelControl);
    view.image.colourImages = false;
    runCapture(view, host, 1, 1);

    std::vector<std::uint8_t> sent;
    for (const ports::TimedByte& w : port.parallel("/dev/parport0")->writes)
        sent.push_back(w.value);
    EXPECT_EQ(sent, (std::vector<std::uint8_t>{55, 0, 39, 55, 20, 52, 53, 55}));

    imagefiles::WorkingImage saved;
    ASSERT_TRUE(imagefiles::readFitsFile(saved, dir.file("still-000.fit"), host, host));
    const imagefiles::WorkingImage first = decoded(dir.file("tempgrab.bmp"));
    const imagefiles::WorkingImage second = decoded(dir.file("tempgrab2.bmp"));
    const int w = saved.imageWidth;
    const int h = saved.imageHeight;
    ASSERT_EQ(w, first.imageWidth);
    ASSERT_EQ(h, first.imageHeight);
    // File row r is image row h - 1 - r.
    const auto row = [w](const imagefiles::WorkingImage& image, int y) {
        return std::vector<std::int32_t>(image.planeRed.begin() + y * w,
                                         image.planeRed.begin() + (y + 1) * w);
    };
    std::set<std::vector<std::int32_t>> distinct;
    for (int r = 0; r < h; ++r) {
        SCOPED_TRACE(r);
        const int y = h - 1 - r;
        const std::vector<std::int32_t> expected =
            r % 2 ? row(first, h - 1 - std::min(r + 1, h - 1)) : row(second, y);
        EXPECT_EQ(row(saved, y), expected);
        distinct.insert(expected);
    }
    EXPECT_GT(distinct.size(), 1u) << "the picture must tell rows apart";
}

}  // namespace
}  // namespace nj::app
