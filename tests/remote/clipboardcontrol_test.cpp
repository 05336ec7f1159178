// Clipboard control on virtual time: the poll of timer 4, taking the text
// off the clipboard, and the start delay of timer 3.
#include "remote/clipboardcontrol.h"

#include <gtest/gtest.h>

#include "tests/support/testhost.h"

namespace nj::remote {
namespace {

// Notes the virtual time and the image count at the moment the control asks for a capture.
struct Start {
    std::int64_t atMs;
    int totalImages;
};

class ClipboardControlTest : public ::testing::Test, public host::TimerListener {
  protected:
    // The control works on the fixture's own settings and flags, so a test steers it by changing
    // them. It is the last member because it is built from the others.
    ClipboardControlTest()
        : control({host, capture, longExposure, objectName,
                   [this] {
                       starts.push_back({host.now(), capture.totalImages});
                       abort = false;
                   },
                   [this] { return abort; }, [this] { return captureRunning; }}) {
        longExposure.parallelControl = true;
        host.setTimerListener(this);
    }
    void onTimer(int id) override { control.onTimer(id); }

    test::TestHost host;
    common::CaptureSettings capture;
    common::LongExposureSettings longExposure;
    std::string objectName;
    bool abort = false;
    bool captureRunning = false;
    std::vector<Start> starts;
    ClipboardControl control;
};

TEST_F(ClipboardControlTest, SwitchingOnDiscardsAWaitingTextAndPollsEverySecond) {
    host.clipboardTextValue = "/nj /r 4";
    control.toggle();
    EXPECT_TRUE(control.on());
    EXPECT_FALSE(host.clipboardTextValue.has_value());
    EXPECT_EQ(host.timerPeriod(host::clipboardTimer), clipboardPollMs);
    EXPECT_TRUE(host.logged("Clipboard control enabled"));

    // Polls at 1000 and 2000 find nothing. The text put there at 2500 is taken by the poll at
    // 3000.
    host.runFor(2500);
    EXPECT_TRUE(starts.empty());
    host.clipboardTextValue = "/nj /r 3";
    host.runFor(1000);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].atMs, 3000);  // the next whole second of the poll
    EXPECT_EQ(starts[0].totalImages, 3);
    EXPECT_FALSE(host.clipboardTextValue.has_value());

    control.toggle();
    EXPECT_FALSE(host.timerActive(host::clipboardTimer));
    EXPECT_TRUE(host.logged("Clipboard control disabled"));
}

TEST_F(ClipboardControlTest, OtherTextsStayOnTheClipboard) {
    control.toggle();
    // The command must stand at the very start and in lower case: a leading blank or capitals make
    // it somebody else's text, which has to be left alone.
    for (const char* text : {" /nj /r 2", "/NJ /r 2", "hello"}) {
        host.clipboardTextValue = text;
        host.runFor(1000);
        EXPECT_EQ(host.clipboardTextValue, std::optional<std::string>(text));
    }
    EXPECT_TRUE(starts.empty());
}

TEST_F(ClipboardControlTest, ATextArrivingWhileOffWaitsAndIsDiscardedWhenSwitchedOn) {
    host.clipboardTextValue = "/nj /r 2";
    // No poll runs while control is off, so the text is still there after five seconds; switching
    // on then discards it.
    host.runFor(5000);
    EXPECT_EQ(host.clipboardTextValue, std::optional<std::string>("/nj /r 2"));
    control.toggle();
    host.runFor(3000);
    EXPECT_TRUE(starts.empty());
}

TEST_F(ClipboardControlTest, StartDelayShowsTheCaptionAndStartsTenSecondsLater) {
    control.toggle();
    host.clipboardTextValue = "/nj /d 10 /r 2";
    // The poll at 1000 waits out the delay before it returns, moving virtual time along with it.
    // The start thus falls at 1000 + 10000 = 11000, although the test asks for one second.
    host.runFor(1000);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].atMs, 11000);
    EXPECT_EQ(starts[0].totalImages, 2);
    EXPECT_EQ(host.lastTitle(), delayCaption);
    EXPECT_FALSE(host.timerActive(host::oneShotTimer));
    EXPECT_FALSE(control.delaying());
}

TEST_F(ClipboardControlTest, EscapeDuringTheDelayStartsTheCaptureAtOnce) {
    control.toggle();
    host.clipboardTextValue = "/nj /d 10 /r 2";
    // At 4000 the delay that began at 1000 has seven seconds left. Ending it returns true; with no
    // delay running, the same call returns false.
    host.schedule(4000, [this] { EXPECT_TRUE(control.endDelayEarly()); });
    host.runFor(1000);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].atMs, 4000);
    EXPECT_FALSE(control.endDelayEarly());
}

TEST_F(ClipboardControlTest, ATextArrivingDuringTheDelayWaitsForThePollAfterIt) {
    control.toggle();
    host.clipboardTextValue = "/nj /d 5 /r 2";
    // The delay lasts from 1000 to 6000, so this text arrives in the middle of it and must neither
    // replace the first request nor get lost.
    host.schedule(2500, [this] { host.clipboardTextValue = "/nj /r 9"; });
    host.runFor(1000);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].atMs, 6000);
    host.runFor(1000);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1].totalImages, 9);
}

TEST_F(ClipboardControlTest, DuringACaptureOnlyTheNewestTextWaitsForItsEnd) {
    control.toggle();
    captureRunning = true;
    host.clipboardTextValue = "/nj /r 4 /f a-";
    host.runFor(1000);
    host.clipboardTextValue = "/nj /r 6 /f b-";
    host.runFor(1000);
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(control.requestQueued());
    // A waiting request must not touch the settings, since the running capture still uses them.
    // The prefix keeps its default until the request is carried out.
    EXPECT_EQ(capture.fileNamePrefix, common::CaptureSettings{}.fileNamePrefix);
    EXPECT_TRUE(host.logged(requestQueuedText));
    captureRunning = false;
    host.runFor(1000);
    ASSERT_EQ(starts.size(), 1u);
    // The second request replaced the first, so one start follows with 6 images and prefix b-;
    // nothing of the 4 and a- remains.
    EXPECT_EQ(starts[0].totalImages, 6);
    EXPECT_EQ(capture.fileNamePrefix, "b-");
    // Switching off drops a request that waits.
    captureRunning = true;
    host.clipboardTextValue = "/nj /r 2";
    host.runFor(1000);
    control.toggle();
    EXPECT_FALSE(control.requestQueued());
}

TEST_F(ClipboardControlTest, AnUnreadableDelayGivesNoDelay) {
    control.toggle();
    host.clipboardTextValue = "/nj /d soon /r 2";
    host.runFor(1000);
    ASSERT_EQ(starts.size(), 1u);
    // "soon" is not a number, so the start comes with the first poll at 1000 and the rest of the
    // command still counts.
    EXPECT_EQ(starts[0].atMs, 1000);
}

}  // namespace
}  // namespace nj::remote
