// The main window with the real view and host: menus, commands, the splash,
// the close guard, the view keys and a capture from the sky simulator.
#include <gtest/gtest.h>
#include <unistd.h>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyleOption>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "app/qt/imagecanvas.h"
#include "app/qt/quitsignals.h"
#include "app/view/menutree.h"
#include "capture/capturecommands.h"
#include "uitestsupport.h"

namespace nj::test {
namespace {

// Drives the complete window program through its menus, keys, timers and signals, and checks what
// the user would see. Each test triggers an action or key and lets the event loop run until a
// state is reached or a time limit passes. It then reads the frame, the view, the host's timers or
// the files in the program's directory. Calls that block, such as a message box, a script or a
// wait, need their answer or stop arranged beforehand, because the test gets control back only
// when they return.
constexpr int captureTimeoutMs = 30000;

// Each test gets a program of its own with the window already shown, since the close tests rely on
// its visibility.
class MainFrameTest : public testing::Test {
  protected:
    MainFrameTest() { program.frame->show(); }

    // The action's state as the menu shows it when opened.
    QAction* shownAction(const std::vector<std::string>& path) { return program.shownAction(path); }

    UiProgram program;
};

TEST_F(MainFrameTest, MenuBarHoldsTheTopLevelMenusInOrder) {
    QStringList titles;
    for (QAction* action : program.frame->menuBar()->actions()) titles << action->text();
    QStringList expected;
    for (const app::MenuEntry& entry : app::mainMenu())
        expected << QString::fromStdString(entry.text);
    EXPECT_EQ(titles, expected);
    // The expected list comes from the menu table itself, so the count and both ends are also held
    // against fixed values.
    EXPECT_EQ(titles.size(), 16);
    EXPECT_EQ(titles.front(), QStringLiteral("&File"));
    EXPECT_EQ(titles.back(), QStringLiteral("&Help"));
}

TEST_F(MainFrameTest, ItemsWithoutACommandAreDisabled) {
    // Paths are given as plain text without the & marks, although the menu's own texts carry them.
    for (const std::vector<std::string>& path : std::vector<std::vector<std::string>>{
             {"Tools", "Find stars", "Find 16 stars"},
             {"Tools", "Find stars", "Find 16 stars (windowed)"}}) {
        QAction* action = shownAction(path);
        ASSERT_NE(action, nullptr);
        EXPECT_FALSE(action->isEnabled()) << path.back();
    }
    // An item that does have a command must stay enabled, or a menu that is disabled throughout
    // would pass.
    QAction* exit = shownAction({"File", "Exit"});
    ASSERT_NE(exit, nullptr);
    EXPECT_TRUE(exit->isEnabled());
}

TEST_F(MainFrameTest, StartNeedsASource) {
    QAction* start = shownAction({"Capture", "Start"});
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE(start->isEnabled());
    ASSERT_TRUE(program.connectSimulator());
    // Looked up again because the state is brought up to date by the lookup, as if the menu were
    // opened a second time.
    start = shownAction({"Capture", "Start"});
    EXPECT_TRUE(start->isEnabled());
}

TEST_F(MainFrameTest, ToolbarFollowsTheCommandStates) {
    auto* toolbar = program.frame->findChild<QToolBar*>(QStringLiteral("toolbar"));
    ASSERT_NE(toolbar, nullptr);
    QAction* start = nullptr;
    // Toolbar actions keep the & mark in their text, so the comparison includes it.
    for (QAction* action : toolbar->actions())
        if (action->text() == QStringLiteral("&Start")) start = action;
    ASSERT_NE(start, nullptr);
    // The buttons take over the command states in this call, so it is made before each check,
    // without a source and then with one.
    program.frame->updateToolbar();
    EXPECT_FALSE(start->isEnabled());
    ASSERT_TRUE(program.connectSimulator());
    program.frame->updateToolbar();
    EXPECT_TRUE(start->isEnabled());
}

TEST_F(MainFrameTest, CaptureFromTheSkySimulatorThroughRealTimers) {
    ASSERT_TRUE(program.connectSimulator());
    // One image of one frame is the shortest capture that still goes through start, grab and save.
    program.view->captureSettings.framesPerImage = 1;
    program.view->captureSettings.totalImages = 1;
    QAction* saveFits = shownAction({"File", "Save FITS file"});
    ASSERT_NE(saveFits, nullptr);
    EXPECT_FALSE(saveFits->isEnabled());

    shownAction({"Capture", "Start"})->trigger();
    // Both conditions are needed: a capture that has not started is not running either, and a
    // valid image alone could come before the file is written.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !program.view->capture.running() && program.view->image.meta.imageValid; },
        captureTimeoutMs));

    bool fitsWritten = false;
    for (const auto& entry : std::filesystem::directory_iterator(program.directory))
        if (entry.path().extension() == ".fit") fitsWritten = true;
    EXPECT_TRUE(fitsWritten);
    EXPECT_TRUE(shownAction({"File", "Save FITS file"})->isEnabled());
    // The drawing renders the captured image.
    program.frame->canvas()->repaint();
    // repaint() draws before it returns, so the levels can be checked right away without running
    // the event loop.
    EXPECT_TRUE(program.view->display.levelsValid);
}

TEST_F(MainFrameTest, SplashCountsDownOnTimerOneThenShowsTheWelcome) {
    program.frame->startSplash(4);
    EXPECT_TRUE(program.frame->splashActive());
    // The splash borrows the capture timer, which is why it has to be stopped again once the count
    // has run out.
    EXPECT_TRUE(program.host->timerActive(host::captureTimer));
    EXPECT_EQ(program.host->timerPeriod(host::captureTimer), qt::splashTickMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.frame->splashActive(); }, 10000));
    EXPECT_FALSE(program.host->timerActive(host::captureTimer));
    EXPECT_EQ(program.frame->windowTitle(), QString::fromLatin1(qt::defaultTitle));
    // The repository ships a welcome text, found from the source tree.
    EXPECT_FALSE(program.frame->canvas()->welcomeText().isEmpty());
}

TEST_F(MainFrameTest, SplashTicksDoNotReachTheView) {
    // Connected first, so that a tick passed on to the view would have a source to work with;
    // without one the test would prove little.
    ASSERT_TRUE(program.connectSimulator());
    program.frame->startSplash(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.frame->splashActive(); }, 10000));
    // A capture step would have grabbed a frame from the simulator.
    EXPECT_FALSE(program.view->capture.running());
    EXPECT_FALSE(program.view->image.meta.imageValid);
}

TEST_F(MainFrameTest, ACommandEndsTheSplash) {
    ASSERT_TRUE(program.connectSimulator());
    program.frame->startSplash(50);
    program.view->captureSettings.totalImages = 1;
    // The event loop does not run between the splash's start and this command, so it is the
    // command that ends the splash and not the count.
    program.frame->runViewCommand(nj::capture::captureStartKey);
    EXPECT_FALSE(program.frame->splashActive());
    // The capture must still reach an image, which shows that ending the splash leaves the shared
    // timer usable.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return program.view->image.meta.imageValid; }, captureTimeoutMs));
}

TEST_F(MainFrameTest, NoSplashWithACountOfZero) {
    // A count of zero does not even start the timer, and the welcome text stays away too.
    program.frame->startSplash(0);
    EXPECT_FALSE(program.frame->splashActive());
    EXPECT_FALSE(program.host->timerActive(host::captureTimer));
    EXPECT_TRUE(program.frame->canvas()->welcomeText().isEmpty());
}

TEST_F(MainFrameTest, CloseIsRefusedWhileCombining) {
    bool combining = true;
    // The query is asked again at each close, so changing the captured flag is enough to let the
    // second close through.
    program.frame->setCombiningBusyQuery([&] { return combining; });
    QString shown;
    // Set up before close(), which does not return until the message box has been answered.
    answerNextModal([&](QWidget* modal) {
        shown = qobject_cast<QMessageBox*>(modal)->text();
        qobject_cast<QMessageBox*>(modal)->accept();
    });
    EXPECT_FALSE(program.frame->close());
    EXPECT_EQ(shown, QString::fromLatin1(qt::combiningBusyMessage));
    EXPECT_TRUE(program.frame->isVisible());
    combining = false;
    EXPECT_TRUE(program.frame->close());
}

TEST_F(MainFrameTest, CloseRequestsAreDroppedDuringAWait) {
    // Starts as true, so the test also fails if the timer never fires and close() is never called.
    bool closed = true;
    QTimer::singleShot(10, [&] { closed = program.frame->close(); });
    // The wait lasts 100 ms and the timer fires after 10, so the close request arrives while the
    // host is still pumping messages.
    program.host->pumpMessagesUntil(program.host->processClockMs() + 100);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(program.frame->isVisible());
}

// A script that never waits ("rewind:" with no wait) still sees Escape and
// the close request; the window closes once the script has stopped.
TEST_F(MainFrameTest, EscapeAndTheCloseRequestStopAScriptThatNeverWaits) {
    const std::string loop = (program.directory / "loop.txt").string();
    // The stream is a temporary that is destroyed at the end of the statement, so the file is
    // written and closed before the script reads it.
    std::ofstream(loop) << "setframesperimage:1\nrewind:\n";
    // A loop that holds the window thread for good ends the test program.
    alarm(120);
    // Escape comes first because it leaves the window open for the second round; the close request
    // ends with the window gone.
    const std::pair<const char*, std::function<void()>> stops[] = {
        {"Escape", [&] { QTest::keyClick(program.frame->canvas(), Qt::Key_Escape); }},
        {"close", [&] { program.frame->close(); }},
    };
    for (const auto& [name, stop] : stops) {
        SCOPED_TRACE(name);
        QString shown;
        answerNextModal([&](QWidget* modal) {
            shown = qobject_cast<QMessageBox*>(modal)->text();
            qobject_cast<QMessageBox*>(modal)->accept();
        });
        // Queued before the script starts, since runScript() holds this thread; it can only fire
        // if the running script lets events through.
        QTimer::singleShot(300, stop);
        program.view->script.runScript(loop);
        EXPECT_EQ(shown, QStringLiteral("Script aborted."));
    }
    // The close request only stopped the script; the window itself goes once the event loop runs
    // again, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !program.frame->isVisible(); }, 10000));
    // Cancels the alarm, which would otherwise end the test program during a later test.
    alarm(0);
}

TEST_F(MainFrameTest, ViewKeysSetTheAbortRequest) {
    const std::pair<int, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Escape, Qt::NoModifier},
        {Qt::Key_X, Qt::AltModifier},
        {Qt::Key_Z, Qt::ControlModifier},
        {Qt::Key_Backspace, Qt::AltModifier},
    };
    for (const auto& [key, modifiers] : keys) {
        // Cleared for each key, so that one key's request cannot pass for the next one's.
        program.view->capture.abortRequested = false;
        QTest::keyClick(program.frame->canvas(), static_cast<Qt::Key>(key), modifiers);
        EXPECT_TRUE(program.view->capture.abortRequested) << key;
    }
    program.view->capture.abortRequested = false;
    // Z without Ctrl must do nothing, which shows that the modifier is part of the key.
    QTest::keyClick(program.frame->canvas(), Qt::Key_Z);
    EXPECT_FALSE(program.view->capture.abortRequested);
}

TEST_F(MainFrameTest, NightVisionTurnsTheColoursRedAndBack) {
    // Kept for comparison, because night vision changes the palette of the whole application and
    // must give back the former colours.
    const QPalette before = QApplication::palette();
    QAction* night = shownAction({"View", "Nightvision"});
    ASSERT_NE(night, nullptr);
    EXPECT_FALSE(night->isChecked());
    night->trigger();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(50, 0, 0));
    EXPECT_EQ(QApplication::palette().color(QPalette::WindowText), QColor(200, 0, 0));
    EXPECT_TRUE(shownAction({"View", "Nightvision"})->isChecked());
    night->trigger();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), before.color(QPalette::Window));
    EXPECT_EQ(QApplication::palette().color(QPalette::Text), before.color(QPalette::Text));
}

TEST_F(MainFrameTest, FitToImageSizesAndCentresTheWindow) {
    program.frame->fitToImage(320, 240);
    const QRect frame = program.frame->frameGeometry();
    // Twice the image width plus 22: 320 gives 662 here, and 160 gives 342 further down.
    EXPECT_EQ(frame.width(), 2 * 320 + 22);
    EXPECT_GE(frame.height(), 240 + 120);
    const QRect desk = program.frame->screen()->availableGeometry();
    // One pixel of tolerance, because the centre of a rectangle is rounded to whole pixels.
    EXPECT_LE(std::abs(frame.center().x() - desk.center().x()), 1);

    program.frame->setAutoCentre(false);
    // Placed away from the corner by hand; with centring off, the next fit may change the size but
    // not this position.
    program.frame->move(desk.topLeft() + QPoint(30, 40));
    program.frame->fitToImage(160, 120);
    EXPECT_EQ(program.frame->frameGeometry().topLeft(), desk.topLeft() + QPoint(30, 40));
    EXPECT_EQ(program.frame->frameGeometry().width(), 2 * 160 + 22);
}

// The FITS files in a directory.
int fitsFiles(const std::filesystem::path& directory) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().extension() == ".fit") ++count;
    return count;
}

TEST_F(MainFrameTest, EscapeDuringATimeLapseWaitEndsTheCaptureAtOnce) {
    ASSERT_TRUE(program.connectSimulator());
    auto& settings = program.view->captureSettings;
    settings.totalImages = 3;
    settings.framesPerImage = 1;
    // Three images with 20 seconds in between leave a long wait after the first one, in which
    // Escape has to act.
    settings.timeLapseMs = 20000;
    QElapsedTimer sinceEscape;
    bool otherTimerRan = false;
    // A second after the first image, Escape is pressed during the wait.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Empty until a file has been saved, so the timer keeps polling until the first image is
        // there.
        if (program.view->lastFileText.empty()) return;
        // Stopped before the two timers below are set, or each further poll would schedule another
        // Escape.
        poll.stop();
        // Fires halfway to the Escape and shows that other timers still run during the time-lapse
        // wait.
        QTimer::singleShot(500, [&] { otherTimerRan = true; });
        QTimer::singleShot(1000, [&] {
            sinceEscape.start();
            QTest::keyClick(program.frame->canvas(), Qt::Key_Escape);
        });
    });
    poll.start(20);
    program.frame->runViewCommand(nj::capture::captureStartKey);
    ASSERT_TRUE(program.view->capture.running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.view->capture.running(); }, 60000));

    EXPECT_TRUE(otherTimerRan);
    // Invalid if Escape was never sent, in which case the elapsed time would mean nothing.
    ASSERT_TRUE(sinceEscape.isValid());
    // Escape comes about a second into a wait of 20000 ms, so an end within 5000 ms cannot be the
    // wait running out.
    EXPECT_LT(sinceEscape.elapsed(), 5000);
    // Exactly one file: the first image is kept and the second is never taken.
    EXPECT_EQ(fitsFiles(program.directory), 1);
    // Null means that no override cursor, such as a busy cursor, is left on the application's
    // stack.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The title may follow a little after the capture has stopped, so it is waited for rather than
    // read once.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return program.frame->windowTitle() ==
                   QString::fromStdString(program.view->display.titleText);
        },
        5000))
        << program.frame->windowTitle().toStdString();
}

TEST_F(MainFrameTest, TheTitleIsTheProgramsOwnAgainWhenACaptureEnds) {
    ASSERT_TRUE(program.connectSimulator());
    program.view->captureSettings.totalImages = 2;
    program.view->captureSettings.framesPerImage = 2;
    program.frame->runViewCommand(nj::capture::captureStartKey);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !program.view->capture.running(); }, captureTimeoutMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return program.frame->windowTitle() == QString::fromLatin1(qt::defaultTitle); },
        5000))
        << program.frame->windowTitle().toStdString();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(MainFrameTest, TheStoredSplashLengthDecidesTheSplash) {
    program.view->window.splashCount = 0;
    // Without an argument the length comes from the view's window settings: 0 shows neither splash
    // nor welcome text, 3 starts a count of 3.
    program.frame->startSplash();
    EXPECT_FALSE(program.frame->splashActive());
    EXPECT_TRUE(program.frame->canvas()->welcomeText().isEmpty());

    program.view->window.splashCount = 3;
    program.frame->startSplash();
    EXPECT_EQ(program.frame->canvas()->splashCount(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.frame->splashActive(); }, 10000));
}

TEST_F(MainFrameTest, AutoCentreIsTheStoredSetting) {
    // The stored flag says "off" while the menu item says "on", so true here means an unchecked
    // item and a false autoCentre().
    program.view->window.autoCentreOff = true;
    EXPECT_FALSE(program.frame->autoCentre());
    QAction* autoCentre = shownAction({"View", "Auto centre"});
    ASSERT_NE(autoCentre, nullptr);
    EXPECT_FALSE(autoCentre->isChecked());
    autoCentre->trigger();
    EXPECT_FALSE(program.view->window.autoCentreOff);  // saved with the settings at exit
    EXPECT_TRUE(shownAction({"View", "Auto centre"})->isChecked());
}

TEST_F(MainFrameTest, TheHelpPageOnPortAccessIsOpened) {
    std::vector<QString> opened;
    // Stands in for the desktop's viewer: it records the path and reports success, so no real
    // program is started.
    program.frame->setDocumentOpener([&](const QString& path) {
        opened.push_back(path);
        return true;
    });
    ASSERT_TRUE(static_cast<bool>(program.view->cameraPort.openHelp));
    // A parallel port that cannot be claimed: a plain file stands in for it.
    const std::string device = (program.directory / "parport0").string();
    std::ofstream(device) << "";
    // Maps port 888 to the plain file, so that unlocking it fails and the message that leads to
    // the help page appears.
    program.view->cameraPort.devicePaths.parallelDevices[888] = device;
    answerNextModal([](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->accept(); });
    EXPECT_FALSE(program.view->cameraPort.unlockPortAccess(888));
    ASSERT_EQ(opened.size(), 1u);
    // Only the end of the path is compared, as the part before it depends on where the program is;
    // the next check makes sure the page exists.
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("/share/doc/nightjar/ports.html")))
        << opened[0].toStdString();
    EXPECT_TRUE(QFile::exists(opened[0]));
}

TEST_F(MainFrameTest, HelpTopicsAndF1OpenTheManual) {
    std::vector<QString> opened;
    program.frame->setDocumentOpener([&](const QString& path) {
        opened.push_back(path);
        return true;
    });
    QAction* topics = shownAction({"Help", "Help Topics"});
    ASSERT_NE(topics, nullptr);
    topics->trigger();
    program.frame->activateWindow();
    // Qt shortcuts work only in the active window, so F1 is sent once the window has become
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(program.frame.get()));
    QTest::keyClick(program.frame->canvas(), Qt::Key_F1);
    ASSERT_EQ(opened.size(), 2u);
    for (const QString& path : opened) {
        EXPECT_TRUE(path.endsWith(QStringLiteral("/share/doc/nightjar/index.html")))
            << path.toStdString();
        EXPECT_TRUE(QFile::exists(path));
    }
}

TEST_F(MainFrameTest, HelpThatCannotBeOpenedIsSaid) {
    program.frame->setDocumentOpener([](const QString&) { return false; });
    QString shown;
    // The failed opener leads to a message box inside trigger(), so its answer has to be ready
    // before the menu item is used.
    answerNextModal([&](QWidget* modal) {
        shown = qobject_cast<QMessageBox*>(modal)->text();
        qobject_cast<QMessageBox*>(modal)->accept();
    });
    shownAction({"Help", "Help Topics"})->trigger();
    EXPECT_EQ(shown, QStringLiteral("The help file cannot be opened"));
}

TEST_F(MainFrameTest, TerminationSignalsCloseTheWindowAsExitDoes) {
    for (int signalNumber : {SIGTERM, SIGINT}) {
        // Each signal gets a program of its own, because the test closes the window and then takes
        // the program apart.
        UiProgram other;
        other.frame->show();
        ASSERT_TRUE(other.connectSimulator());
        // Also while a capture waits between images.
        other.view->captureSettings.totalImages = 3;
        other.view->captureSettings.framesPerImage = 1;
        other.view->captureSettings.timeLapseMs = 20000;
        // Must exist before the signal is raised; by default either signal would end the test
        // program itself.
        qt::QuitSignals quitSignals([&] { other.frame->closeOnRequest(); });
        ASSERT_TRUE(quitSignals.installed());
        other.frame->runViewCommand(nj::capture::captureStartKey);
        // Raised from the event loop half a second later, when the capture is already under way.
        QTimer::singleShot(500, [signalNumber] { raise(signalNumber); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !other.frame->isVisible(); }, 10000))
            << signalNumber;
        EXPECT_FALSE(other.view->capture.running());
        // The program then ends as after "E&xit": the view saves and logs.
        const std::filesystem::path log = other.directory / "nightjar.log";
        // The window goes first and then the view, whose end writes the last log line and the
        // settings that are checked below.
        other.frame.reset();
        other.view.reset();
        std::ifstream in(log);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        EXPECT_NE(text.find("Nightjar stopped"), std::string::npos);
        const char* config = std::getenv("XDG_CONFIG_HOME");
        // A null pointer must not reach the path constructor below, so a missing variable ends the
        // test here.
        ASSERT_NE(config, nullptr);
        EXPECT_TRUE(
            std::filesystem::exists(std::filesystem::path(config) / "nightjar" / "settings.conf"));
    }
}

TEST_F(MainFrameTest, NightVisionKeepsHighlightsAndEmptyCheckBoxesVisible) {
    shownAction({"View", "Nightvision"})->trigger();
    const QPalette night = QApplication::palette();
    const QColor band = night.color(QPalette::Highlight);
    const QColor text = night.color(QPalette::HighlightedText);
    // Only red carries brightness at night: with a band at 100 the text needs at least 200 to stay
    // readable.
    EXPECT_GE(text.red() - band.red(), 100);
    EXPECT_LE(band.red(), 150);

    QCheckBox box(QStringLiteral("Log exp"));
    box.resize(box.sizeHint());
    const QImage shot = box.grab().toImage();
    QStyleOptionButton option;
    option.initFrom(&box);
    // The style decides where the indicator sits within the check box, so the position is asked
    // for and not assumed.
    const QRect indicator =
        box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    int brightestEdge = 0;
    // Looks at the two outermost pixel rows at the top and bottom, as a style may draw its edge
    // one pixel further in.
    for (int x = indicator.left(); x <= indicator.right(); ++x)
        for (int y :
             {indicator.top(), indicator.top() + 1, indicator.bottom() - 1, indicator.bottom()})
            brightestEdge = std::max(brightestEdge, qRed(shot.pixel(x, y)));
    // The box is unchecked, so only its outline can be this bright; a dark outline would make it
    // vanish at night.
    EXPECT_GE(brightestEdge, 150);

    // Switched off again, because the setting is kept for the next program that starts.
    shownAction({"View", "Nightvision"})->trigger();
    EXPECT_FALSE(program.frame->nightVision());
}

}  // namespace
}  // namespace nj::test
