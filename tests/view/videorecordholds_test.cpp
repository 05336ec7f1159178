// While a video is recorded the recording streams from the connected
// source: nothing may replace or disconnect that source, start a capture or
// an AVI from it, or start a clipboard request's capture, until the
// recording has ended. All of it goes through the view's own registry.
#include <gtest/gtest.h>

#include <fstream>

#include "app/view/nightjarview.h"
#include "capture/capturecommands.h"
#include "remote/bridgeprotocol.h"
#include "remote/remotecommands.h"
#include "sources/simulatorsource.h"
#include "sources/sourcecommands.h"
#include "tests/sources/serreference.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::app {
namespace {

constexpr int recordedFrames = 40;

class VideoRecordHolds : public ::testing::Test {
  protected:
    void SetUp() override {
        view.captureSettings.imageDirectory = dir.dir() + "/";
        view.deviceSettings.planet.enabled = true;
        view.deviceSettings.planet.width = 64;
        view.deviceSettings.planet.height = 48;
        view.deviceSettings.planet.frameRateHz = 250;
        view.deviceSettings.planet.pixelDepth = 8;
        ASSERT_TRUE(view.connectSource(std::make_unique<sources::SimulatorSource>(host, host)));
    }

    // Records recordedFrames frames into planet.ser by "Record video...",
    // with during() run once the recording streams.
    void recordWith(std::function<void()> during) {
        host.answerDialog<capture::VideoRecordDialog>([](capture::VideoRecordDialog& d) {
            d.settings.frameLimit = recordedFrames;
            d.settings.namePattern = "planet";
            return true;
        });
        host.schedule(host.now() + 10, [this, during] {
            ASSERT_TRUE(view.videoCommand.recording());
            during();
        });
        view.runCommand(capture::recordVideoKey);
    }

    void expectWholeRecording() {
        EXPECT_FALSE(view.videoCommand.recording());
        ASSERT_NE(view.connectedSource(), nullptr);
        const test::SerReference r = test::readSerReference(dir.file("planet.ser"));
        ASSERT_TRUE(r.valid);
        EXPECT_EQ(r.frameCount, recordedFrames);
    }

    int noticesLogged() const {
        int n = 0;
        for (const std::string& line : host.logLines)
            n += line.find(" is not available while a video is recorded") != std::string::npos;
        return n;
    }

    test::TempDir dir;
    test::TestHost host;
    CNightjarView view{host};
};

TEST_F(VideoRecordHolds, TheCommandsOnTheSourceAndTheCapturesAreHeldOff) {
    const std::vector<std::pair<CommandKey, std::string>> held{
        {sources::disconnectKey, "Disconnect"}, {sources::videoFormatKey, "Video Format"},
        {sources::connectArtemisKey, ""},       {sources::indiCameraKey, "INDI camera..."},
        {sources::connectTwainKey, ""},         {sources::connectVfwKeys[1], ""},
        {sources::connectWdmKeys[0], ""},       {capture::captureStartKey, "Start"},
        {capture::captureAviKey, "AVI"},
    };
    recordWith([&] {
        for (const auto& [key, text] : held) {
            EXPECT_FALSE(view.commandState(key).enabled) << key;
            view.runCommand(key);
            if (!text.empty()) {
                EXPECT_TRUE(host.logged(text + " is not available while a video is recorded"))
                    << key;
            }
        }
        EXPECT_FALSE(view.capture.running());
        // nightjar-ascom's Disconnect too.
        view.bridge.handle(remote::BridgeRequest{remote::bridgeDisconnect});
    });
    expectWholeRecording();
    EXPECT_EQ(noticesLogged(), static_cast<int>(held.size()) + 1);
    EXPECT_TRUE(host.messages.empty());
    // Afterwards they are what they were.
    EXPECT_TRUE(view.commandState(sources::disconnectKey).enabled);
    EXPECT_TRUE(view.commandState(capture::captureStartKey).enabled);
    view.runCommand(sources::disconnectKey);
    EXPECT_EQ(view.connectedSource(), nullptr);
}

// A script started from the menu during the recording: every line that
// would change or use the source is refused and reported, and the script
// goes on to its end.
TEST_F(VideoRecordHolds, ScriptLinesOnTheSourceAreRefusedAndReported) {
    const std::string script = dir.file("lines.txt");
    const std::vector<std::string> lines{"disconnectdriver:",      "connectdriver:1",
                                         "connectwdmdriver:1",     "connectcamera:",
                                         "startcapture:",          "captureavi:2,10,x.avi",
                                         "recordvideo:10,0,y.ser", "setfilename:after-refusals"};
    {
        std::ofstream out(script);
        for (const std::string& line : lines) out << line << "\n";
    }
    recordWith([&] { view.script.runScript(script); });
    expectWholeRecording();
    ASSERT_EQ(host.messages.size(), lines.size() - 1);
    for (const std::string& text : host.messages)
        EXPECT_NE(text.find("while a video is recorded"), std::string::npos) << text;
    EXPECT_EQ(view.script.problemsReported, static_cast<int>(lines.size() - 1));
    EXPECT_EQ(view.captureSettings.fileNamePrefix, "after-refusals");
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.avi")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("y.ser")));
}

// A control text that comes during the recording waits for its end, as one
// that comes during a capture does, and then starts its capture.
TEST_F(VideoRecordHolds, AClipboardRequestWaitsForTheRecordingToEnd) {
    view.runCommand(remote::externalControlKey);
    recordWith([&] {
        host.clipboardTextValue = "/nj /r 1 /f clip- /a";
        host.runFor(1500);
        EXPECT_FALSE(view.capture.running());
    });
    expectWholeRecording();
    EXPECT_TRUE(host.logged("External control: request queued until the capture ends"));
    EXPECT_FALSE(view.capture.running());
    EXPECT_FALSE(std::filesystem::exists(dir.file("clip-000.fit")));
    host.runFor(5000);
    view.runCommand(remote::externalControlKey);
    host.runUntilIdle();
    EXPECT_TRUE(std::filesystem::exists(dir.file("clip-000.fit")));
}

// A termination signal closes the window: a recording without a limit ends
// and keeps what it has, or the window would wait for it for ever.
TEST_F(VideoRecordHolds, ClosingTheWindowEndsARecordingWithoutLimit) {
    host.answerDialog<capture::VideoRecordDialog>([](capture::VideoRecordDialog& d) {
        d.settings.namePattern = "endless";
        return true;
    });
    // Once the status bar shows frames written.
    std::function<void()> closeOnceWritten = [&] {
        if (!host.statusFields.empty() && host.statusFields.back().rfind("Video 0 ", 0) != 0)
            view.requestStopForClose();
        else
            host.schedule(host.now() + 250, closeOnceWritten);
    };
    host.schedule(host.now() + 250, closeOnceWritten);
    view.runCommand(capture::recordVideoKey);
    EXPECT_FALSE(view.videoCommand.recording());
    const test::SerReference r = test::readSerReference(dir.file("endless.ser"));
    ASSERT_TRUE(r.valid);
    EXPECT_GT(r.frameCount, 0);
    EXPECT_TRUE(host.messages.empty());
}

// The other way round: a recording does not start beside a capture that
// takes its frames from the same source, from the menu or from a script.
TEST_F(VideoRecordHolds, NoRecordingStartsWhileACaptureRuns) {
    const std::string script = dir.file("video.txt");
    std::ofstream(script) << "recordvideo:10,0," << dir.file("beside.ser") << "\n";
    // Long enough to outlast the script's wait for the first drawing.
    view.captureSettings.totalImages = 10;
    view.captureSettings.framesPerImage = 10;
    ASSERT_TRUE(view.commandState(capture::recordVideoKey).enabled);
    view.runCommand(capture::captureStartKey);
    ASSERT_TRUE(view.capture.running());
    EXPECT_FALSE(view.commandState(capture::recordVideoKey).enabled);
    view.runCommand(capture::recordVideoKey);
    EXPECT_NE(
        view.display.imageCaption.find("Record video... is not available while a capture runs"),
        std::string::npos)
        << view.display.imageCaption;
    EXPECT_TRUE(host.dialogCaptions.empty());
    view.script.runScript(script);
    ASSERT_TRUE(view.capture.running());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Script cannot record a video while a capture runs");
    EXPECT_FALSE(std::filesystem::exists(dir.file("beside.ser")));
    host.runUntilIdle();
    ASSERT_FALSE(view.capture.running());
    EXPECT_TRUE(view.commandState(capture::recordVideoKey).enabled);
}

}  // namespace
}  // namespace nj::app
