// The "&AVI" command: the countdown in the title on virtual time, Escape,
// and what a cancelled or refused recording leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture/avicapturecommand.h"
#include "sources/avifilereader.h"
#include "sources/simulatorsource.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::capture {
namespace {

using namespace nj::imagefiles;
using namespace nj::common;

using test::TestHost;

// Runs the AVI recording command against the sky simulator on a host whose clock is virtual, so a
// recording of seconds takes no real waiting. A test first queues the answers to the file dialog
// and the properties dialog, then calls run(), which returns only when the recording has ended or
// was refused. While run() waits, the host hands its timer ticks to the command through the
// listener. Afterwards the tests read the titles, messages, timers and wait cursor from the host,
// and the recorded file from the temporary directory.
class AviCommandTest : public ::testing::Test {
  protected:
    // The members are built in the order they are declared, so host exists before source and
    // command take it. The listener gets its pointer here in the body, because ticks is declared
    // before command.
    AviCommandTest() : source(host, host), command(host) {
        source.setFrameSize(32, 24);
        host.setTimerListener(&ticks);
        ticks.command = &command;
    }
    // Offers a tick to the command first. Only a capture timer tick that the command turns down
    // counts as a capture step, so a count of 0 means the countdown took them all.
    struct Ticks : host::TimerListener {
        AviRecordingCommand* command = nullptr;
        int captureSteps = 0;
        void onTimer(int id) override {
            if (!command->onTimer(id) && id == host::captureTimer) ++captureSteps;
        }
    } ticks;
    test::TempDir dir;
    TestHost host;
    sources::SimulatorSource source;
    AviRecordingCommand command;
};

TEST_F(AviCommandTest, CountsDownInTheTitleAndEndsTheWaitWhenTimeIsUp) {
    ASSERT_TRUE(source.connect(0));
    EXPECT_TRUE(AviRecordingCommand::enabled(&source));
    const std::string path = dir.file("night.avi");
    host.answerSaveFile(path);
    host.answerDialog<AviFilePropertiesDialog>([](AviFilePropertiesDialog& d) {
        EXPECT_EQ(d.durationSeconds, 10);
        // 1,000,000 / 66667 is 14.9999, and the dialog shows it cut to two decimals, not rounded
        // to 15.00.
        EXPECT_DOUBLE_EQ(d.frameRateHz, 14.99);  // 66667 us per frame
        d.durationSeconds = 5;
        d.frameRateHz = 14;
        return true;
    });
    command.run(source, dir.dir());

    ASSERT_EQ(host.fileDialogs.size(), 1u);
    EXPECT_EQ(host.fileDialogs[0].title, "Choose the AVI file name");
    EXPECT_EQ(host.fileDialogs[0].defaultExtension, "avi");
    EXPECT_EQ(host.fileDialogs[0].filter, "AVI Files (*.avi)|*.avi||");
    EXPECT_EQ(host.fileDialogs[0].startDirectory, dir.dir());
    EXPECT_TRUE(host.logged("Capture to AVI: " + path));
    // 1,000,000 / 14 is 71428.57, and the fraction is dropped.
    EXPECT_EQ(command.parameters.microSecPerFrame, 71428);
    EXPECT_EQ(command.parameters.timeLimitSeconds, 5);
    // Ticks every 2 s; the wait returns at the first tick past the end.
    EXPECT_EQ(host.titles,
              (std::vector<std::string>{"Nightjar - AVI capture in progress; 3 seconds left",
                                        "Nightjar - AVI capture in progress; 1 seconds left",
                                        "Nightjar - image capture application from Tarnhill"}));
    // The ticks at 2 s and 4 s leave 3 and 1 seconds of the 5; the one at 6 s is past the end and
    // restores the title.
    EXPECT_EQ(host.now(), 6000);
    EXPECT_FALSE(command.aviCountdownActive);
    EXPECT_FALSE(host.timerActive(host::captureTimer));
    EXPECT_EQ(host.waitCursorDepth, 0);
    EXPECT_EQ(ticks.captureSteps, 0);

    // The entered rate, not the simulator's video rate, in the file.
    sources::VideoStreamPtr stream = sources::OpenVideoStream(path);
    ASSERT_TRUE(stream);
    EXPECT_EQ(sources::StreamLength(*stream), 5 * 14);
    const sources::AviStreamHeader info = sources::StreamInfo(*stream);
    EXPECT_NEAR(static_cast<double>(info.rate) / info.scale, 14.0, 0.001);
}

TEST_F(AviCommandTest, TheWindowGoesOnWhileRecordingAndEscapeEndsIt) {
    ASSERT_TRUE(source.connect(0));
    const std::string path = dir.file("short.avi");
    host.answerSaveFile(path);
    host.answerDialog<AviFilePropertiesDialog>([](AviFilePropertiesDialog& d) {
        d.durationSeconds = 60;
        d.frameRateHz = 10;
        return true;
    });
    std::vector<std::int64_t> handled;
    host.schedule(500, [&] { handled.push_back(host.now()); });
    // The abort comes from an event that is handled inside run(), as a key press would be.
    host.schedule(2500, [&] {
        handled.push_back(host.now());
        command.requestAbort();
    });
    command.run(source, dir.dir());

    EXPECT_EQ(handled, (std::vector<std::int64_t>{500, 2500})) << "events are handled meanwhile";
    // At 10 frames a second a frame lasts 100 ms, so the recording may run at most one frame past
    // the abort at 2500.
    EXPECT_LE(host.now(), 2600) << "Escape ends the recording";
    EXPECT_FALSE(command.aviCountdownActive);
    EXPECT_FALSE(host.timerActive(host::captureTimer));
    EXPECT_EQ(host.lastTitle(), "Nightjar - image capture application from Tarnhill");
    EXPECT_EQ(host.waitCursorDepth, 0);
    sources::VideoStreamPtr stream = sources::OpenVideoStream(path);
    ASSERT_TRUE(stream) << "what was recorded is kept";
    // 2.5 s at 10 frames a second give 25 frames; one more or less is allowed at the edge.
    EXPECT_NEAR(static_cast<double>(sources::StreamLength(*stream)), 25.0, 1.0);
}

TEST_F(AviCommandTest, CancelOrARefusedRecordingStartsNoCountdown) {
    ASSERT_TRUE(source.connect(0));
    // No answer for the properties dialog is queued here, since cancelling the file dialog ends
    // the command before it.
    host.answerSaveFile(std::nullopt);
    command.run(source, dir.dir());
    host.answerSaveFile(dir.file("a.avi"));
    host.answerDialog<AviFilePropertiesDialog>([](AviFilePropertiesDialog&) { return false; });
    command.run(source, dir.dir());
    EXPECT_TRUE(host.titles.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.avi")));

    source.disconnect();
    EXPECT_FALSE(AviRecordingCommand::enabled(&source));
    host.answerSaveFile(dir.file("b.avi"));
    host.answerDialog<AviFilePropertiesDialog>([](AviFilePropertiesDialog&) { return true; });
    command.run(source, dir.dir());
    // Comparing the whole list also shows that the two cancelled runs above gave no message.
    EXPECT_EQ(host.messages, std::vector<std::string>{"The AVI capture could not be started"});
    EXPECT_FALSE(command.aviCountdownActive);
    EXPECT_FALSE(host.timerActive(host::captureTimer));
    EXPECT_EQ(host.waitCursorDepth, 0);
    EXPECT_TRUE(host.titles.empty());
}

}  // namespace
}  // namespace nj::capture
