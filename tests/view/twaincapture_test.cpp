// A SANE device (the test backend) through the whole program as the TWAIN
// source: choice, capture into FITS files, device gone, disconnect.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "app/view/nightjarview.h"
#include "capture/capturecommands.h"
#include "imagefiles/fitsreader.h"
#include "sources/sourcecommands.h"
#include "sources/twainsource.h"
#include "tests/support/devicetests.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::app {
namespace {

namespace fs = std::filesystem;

class TwainCaptureTest : public ::testing::Test {
  protected:
    TwainCaptureTest() : view(host) {
        view.captureSettings.imageDirectory = dir.dir();
        view.captureSettings.fileNamePrefix = "still-";
        view.captureSettings.captureMethod = common::CaptureMethod::scratchFile;
    }

    // Chooses the SANE device of this name in the source dialog.
    void choose(const std::string& name) {
        host.answerDialog<sources::TwainSourceDialog>([name](sources::TwainSourceDialog& d) {
            for (std::size_t i = 0; i < d.devices.size(); ++i)
                if (d.devices[i].name == name) d.chosen = static_cast<int>(i);
            return d.chosen >= 0;
        });
        view.runCommand(sources::connectTwainKey);
    }

    void capture(int images, int frames) {
        view.captureSettings.totalImages = images;
        view.captureSettings.framesPerImage = frames;
        view.runCommand(capture::captureStartKey);
        ASSERT_TRUE(view.capture.running());
        host.runUntilIdle();
    }

    test::TempDir dir;
    test::TestHost host;
    CNightjarView view;
};

TEST_F(TwainCaptureTest, ChooseCaptureAndDisconnect) {
    test::useSaneTestBackend();
    EXPECT_TRUE(view.commandState(sources::connectTwainKey).enabled);
    choose("test:1");
    ASSERT_NE(view.connectedSource(), nullptr);
    EXPECT_EQ(view.sourceState.twainConnected, 1);
    const std::string label = view.connectedSource()->name();
    EXPECT_TRUE(host.logged("Twain driver " + label + " selected"));
    EXPECT_EQ(view.pending.twainWindowTitle, label);
    EXPECT_FALSE(view.commandState(sources::connectTwainKey).enabled);

    capture(2, 2);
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
    EXPECT_EQ(view.sourceState.twainConnected, 0);
    EXPECT_EQ(view.connectedSource(), nullptr);
    EXPECT_FALSE(std::any_of(host.logLines.begin(), host.logLines.end(), [](const std::string& l) {
        return l.find("Twain") != std::string::npos;
    }));
}

TEST_F(TwainCaptureTest, AnInputOutputErrorIsReportedOnceAndNothingIsSaved) {
    test::useSaneTestBackend("read-status-code \"SANE_STATUS_IO_ERROR\"\n");
    choose("test:0");
    ASSERT_NE(view.connectedSource(), nullptr);
    capture(3, 2);
    EXPECT_FALSE(view.capture.running());
    EXPECT_EQ(
        std::count_if(host.messages.begin(), host.messages.end(),
                      [](const std::string& m) {
                          return m.starts_with("The video capture device is no longer accessible");
                      }),
        1);
    EXPECT_EQ(view.connectedSource(), nullptr);
    EXPECT_EQ(view.sourceState.twainConnected, 0);
    EXPECT_FALSE(fs::exists(dir.file("still-000.fit")));
    EXPECT_FALSE(fs::exists(dir.file("tempgrab.bmp")));
}

}  // namespace
}  // namespace nj::app
