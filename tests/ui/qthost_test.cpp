// The Qt host on its own: timers, nested waits, clipboard, wait cursor,
// message boxes and the log file.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "app/qt/clipboardimage.h"
#include "uitestsupport.h"

namespace nj::test {
namespace {

// Keeps the id of every tick in order of arrival, so a test can check both how many ticks came and
// which timers sent them.
class Ticks : public host::TimerListener {
  public:
    void onTimer(int id) override { ids.push_back(id); }
    std::vector<int> ids;
};

// Gives each test its own host, with a log file in a fresh temporary directory and its timer ticks
// collected in ticks.
class QtHostTest : public testing::Test {
  protected:
    QtHostTest() : directory(makeTempDirectory()) {
        uiApplication();
        // directory is already set by the initializer list, so the log path can be built here.
        host = std::make_unique<qt::QtHost>((directory / "test.log").string());
        host->setTimerListener(&ticks);
    }
    ~QtHostTest() override {
        // The host goes before the directory that holds its log file. Its listener, ticks, is a
        // member and is still alive at this point.
        host.reset();
        std::error_code ignored;
        // The error_code overload reports a failure instead of throwing, which must not happen in
        // a destructor.
        std::filesystem::remove_all(directory, ignored);
    }
    std::filesystem::path directory;
    Ticks ticks;
    std::unique_ptr<qt::QtHost> host;
};

TEST_F(QtHostTest, TimersOneToFiveTickAndOthersAreRefused) {
    // 0 and 6 lie just outside the accepted ids. The third refusal is about the period: id 2
    // itself is valid, as the start with 5 ms shows.
    EXPECT_FALSE(host->startTimer(0, 10));
    EXPECT_FALSE(host->startTimer(6, 10));
    EXPECT_FALSE(host->startTimer(2, -1));
    ASSERT_TRUE(host->startTimer(2, 5));
    // Three ticks need about 15 ms; the 5000 is only an upper bound for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.ids.size() >= 3; }, 5000));
    host->stopTimer(2);
    EXPECT_FALSE(host->timerActive(2));
    for (int id : ticks.ids) EXPECT_EQ(id, 2);
}

TEST_F(QtHostTest, StartingARunningTimerRestartsItWithTheNewPeriod) {
    // If this 100 second period stayed in force, no tick could arrive within the 5 second wait
    // below. A tick therefore proves that the second start replaced it.
    ASSERT_TRUE(host->startTimer(1, 100000));
    ASSERT_TRUE(host->startTimer(1, 5));
    EXPECT_EQ(host->timerPeriod(1), 5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ticks.ids.empty(); }, 5000));
    host->stopTimer(1);
}

TEST_F(QtHostTest, TimerFilterCanSwallowTicks) {
    // A filter that returns true consumes the tick before the listener sees it. Timer 3 is held
    // back this way while timer 4, started with the same period, still gets through.
    host->setTimerFilter([](int id) { return id == 3; });
    host->startTimer(3, 5);
    host->startTimer(4, 5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.ids.size() >= 2; }, 5000));
    host->stopTimer(3);
    host->stopTimer(4);
    for (int id : ticks.ids) EXPECT_EQ(id, 4);
}

TEST_F(QtHostTest, ModalLoopReturnsTheCodeThatEndsIt) {
    // Queued before runModalLoop blocks, so it runs inside the loop, where a nested wait must be
    // reported. The code passed to endModalLoop becomes the return value of runModalLoop.
    QTimer::singleShot(10, [&] {
        EXPECT_TRUE(host->inNestedWait());
        host->endModalLoop(host::waitTimeUp);
    });
    EXPECT_EQ(host->runModalLoop(), host::waitTimeUp);
    EXPECT_FALSE(host->inNestedWait());
}

TEST_F(QtHostTest, NestedModalLoopsEndInnermostFirst) {
    int inner = -1;
    // The outer loop starts below and runs this callback after 10 ms, which starts a second loop
    // inside it. The inner shot ends that one with 5, the callback then goes on and ends the outer
    // one with 7. endModalLoop names no loop, so it must act on the innermost one still running.
    QTimer::singleShot(10, [&] {
        QTimer::singleShot(10, [&] { host->endModalLoop(5); });
        inner = host->runModalLoop();
        host->endModalLoop(7);
    });
    EXPECT_EQ(host->runModalLoop(), 7);
    EXPECT_EQ(inner, 5);
}

TEST_F(QtHostTest, PumpingDispatchesTimersUntilTheDeadline) {
    host->startTimer(1, 5);
    // 60 ms at a 5 ms period leaves room for about twelve ticks, of which the test needs one.
    const std::int64_t deadline = host->processClockMs() + 60;
    host->pumpMessagesUntil(deadline);
    host->stopTimer(1);
    EXPECT_GE(host->processClockMs(), deadline);
    EXPECT_FALSE(ticks.ids.empty());
    EXPECT_FALSE(host->inNestedWait());
}

TEST_F(QtHostTest, SleepingDispatchesNothing) {
    // With a 1 ms period a sleep that dispatched ticks would collect some within 20 ms. The timer
    // is stopped before the check, so the result covers the sleep alone.
    host->startTimer(1, 1);
    host->sleepUntil(host->processClockMs() + 20);
    host->stopTimer(1);
    EXPECT_TRUE(ticks.ids.empty());
}

TEST_F(QtHostTest, SleepingKeepsTheWindowThreadRunningButDeliversNoTicks) {
    bool otherTimerRan = false;
    // A plain Qt timer, not one of the host's numbered ones, so it shows whether Qt events still
    // run during the sleep.
    QTimer::singleShot(5, [&] { otherTimerRan = true; });
    host->startTimer(1, 1);
    host->sleepUntil(host->processClockMs() + 100);
    host->stopTimer(1);
    // The window thread was never stopped in a system sleep, ...
    EXPECT_TRUE(otherTimerRan);
    // ... yet no tick of the program's timers came in between.
    EXPECT_TRUE(ticks.ids.empty());
    EXPECT_FALSE(host->inNestedWait());
}

TEST_F(QtHostTest, WallClockAgreesWithTheSystemClock) {
    const host::WallTime now = host->wallClock();
    // The two clocks are read one after the other and may fall on either side of a full second,
    // hence the tolerance.
    EXPECT_LE(std::abs(static_cast<long long>(now.seconds - std::time(nullptr))), 2);
    EXPECT_GE(now.millis, 0);
    EXPECT_LE(now.millis, 999);
}

TEST_F(QtHostTest, ClipboardKeepsA24BitBitmapAndText) {
    host::ClipboardBitmap bitmap{3, 2, 24, {}};
    // Three pixels of 3 bytes give 9 bytes a row and 18 for two rows, without padding between
    // rows. The values run from 0 to 17 * 13 = 221, so they fit a byte and all differ, and a
    // swapped channel or row would show.
    for (int i = 0; i < 18; ++i) bitmap.bits.push_back(static_cast<std::uint8_t>(i * 13));
    host->setClipboardBitmap(bitmap);
    const std::optional<host::ClipboardBitmap> back = host->clipboardBitmap();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 3);
    EXPECT_EQ(back->height, 2);
    EXPECT_EQ(back->bitsPerPixel, 24);
    EXPECT_EQ(back->bits, bitmap.bits);

    host->setClipboardText("/nj /ss");
    EXPECT_EQ(host->clipboardText(), std::optional<std::string>("/nj /ss"));
    host->emptyClipboard();
    EXPECT_FALSE(host->clipboardText());
    EXPECT_FALSE(host->clipboardBitmap());
}

TEST(ClipboardImage, OtherDepthsBecome24Bit) {
    // A 32-bit pixel (blue, green, red, unused) and a grey 8-bit one.
    const QImage wide = qt::toQImage({1, 1, 32, {10, 20, 30, 0}});
    // The fourth byte is dropped and the order of the other three is kept.
    EXPECT_EQ(qt::fromQImage(wide).bits, (std::vector<std::uint8_t>{10, 20, 30}));
    const QImage grey = qt::toQImage({1, 1, 8, {77}});
    // The one grey value is repeated for blue, green and red.
    EXPECT_EQ(qt::fromQImage(grey).bits, (std::vector<std::uint8_t>{77, 77, 77}));
    // Too few bytes for the size: refused rather than read past the end.
    EXPECT_TRUE(qt::toQImage({4, 4, 24, {1, 2, 3}}).isNull());
}

TEST_F(QtHostTest, WaitCursorStacks) {
    host->pushWaitCursor();
    host->pushWaitCursor();
    // Qt returns null here only when its stack of override cursors is empty. Two pushes therefore
    // need two pops before the normal cursor is back.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    host->popWaitCursor();
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    host->popWaitCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    host->popWaitCursor();  // one pop too many does nothing
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(QtHostTest, MessageBoxShowsTheTextAndReportsTheButton) {
    QString text;
    QString caption;
    // Must be set up before messageBox is called, since that call does not return until the box is
    // answered.
    answerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        caption = box->windowTitle();
        // The click closes the box, so text and caption are read first.
        box->button(QMessageBox::No)->click();
    });
    const host::MessageResult result =
        host->messageBox({"Overwrite the dark frame?", "Nightjar", host::MessageButtons::YesNo,
                          host::MessageIcon::Question});
    EXPECT_EQ(result, host::MessageResult::No);
    EXPECT_EQ(text, QStringLiteral("Overwrite the dark frame?"));
    EXPECT_EQ(caption, QStringLiteral("Nightjar"));
}

TEST_F(QtHostTest, LogLinesGoToTheLogFile) {
    host->statusLog("Dark set to current image");
    // The host is still alive here, so the line must have reached the file by the time statusLog
    // returns.
    std::ifstream in(directory / "test.log");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    // The search text starts with a blank: the message may follow other text on the line, and the
    // test does not fix what that is.
    EXPECT_NE(line.find(" Dark set to current image"), std::string::npos);
}

// A record without its Qt dialog is refused and reported; the tests make
// the report a failure.
TEST_F(QtHostTest, UnknownDialogIsRefusedAndReported) {
    // A type local to this test cannot have a Qt dialog registered for it.
    struct NoSuchDialog : host::DialogModel {
        std::string_view caption() const override { return "No such dialog"; }
    } record;
    std::vector<std::string> reports;
    // The report is one static setting shared by all hosts. It is replaced here so that refusals
    // are gathered instead of failing the test.
    qt::QtHost::setUnknownDialogReport([&](const std::string& text) { reports.push_back(text); });
    EXPECT_FALSE(host->dialogs().knows(record));
    EXPECT_FALSE(host->runDialog(record));
    host->setUnattended(true);
    EXPECT_FALSE(host->runDialog(record));  // also when nobody is at the window
    // Put back before the ASSERT below, which can leave the test early. The replaced report refers
    // to the local reports and must not outlive it.
    installUnknownDialogFailure();
    // One report for each runDialog call; asking knows adds none.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("no Qt dialog for \"No such dialog\""), std::string::npos)
        << reports[0];
}

}  // namespace
}  // namespace nj::test
