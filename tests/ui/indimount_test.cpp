// An INDI telescope as a user reaches it in the window program: Guiding >
// "Setup guiding", the "INDI" port, the server typed in, "Connect" lists its
// telescopes; then Guiding > "Manual centring" moves it while a button of
// the scope pad is held down.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <thread>

#include "guiding/guidesetup.h"
#include "tests/support/indiserver.h"
#include "uitestsupport.h"

namespace nj::test {
namespace {

using namespace std::chrono_literals;

// Runs the window program against an INDI server with one simulated camera and one simulated
// telescope, and checks both the program's settings and the server's own properties. Two modal
// dialogs are answered in turn, each handler being set up before its menu action is triggered. The
// setup dialog must come first, since the scope pad is opened without choosing a telescope again.
TEST(IndiMountDialogs, TheSetupChoosesATelescopeAndThePadMovesItWhileHeld) {
    IndiServer server({"indi_simulator_ccd", "indi_simulator_telescope"});
    ASSERT_TRUE(server.running());
    UiProgram program;
    app::CNightjarView& view = *program.view;

    QStringList offered;
    QString status;
    bool indiShown = false;
    answerNextModal([&](QWidget* dialog) {
        field<QAbstractButton>(dialog, "INDI")->click();
        // Read inside the handler, because a widget counts as visible only while its dialog is
        // shown.
        indiShown = field<QGroupBox>(dialog, "indiMount")->isVisible();
        field<QLineEdit>(dialog, "server")->setText(QString::fromStdString(server.address()));
        field<QPushButton>(dialog, "connect")->click();
        auto* telescopes = field<QComboBox>(dialog, "telescope");
        for (int i = 0; i < telescopes->count(); ++i) offered << telescopes->itemText(i);
        // The list and the status are read straight after click(), so the handler relies on the
        // connect step being finished when click() returns.
        status = field<QLabel>(dialog, "status")->text();
        telescopes->setCurrentIndex(telescopes->findText(QStringLiteral("Telescope Simulator")));
        pressOk(dialog);
    });
    program.shownAction({"Guiding", "Setup guiding"})->trigger();
    EXPECT_TRUE(indiShown);
    // The camera is not a telescope.
    EXPECT_EQ(offered, (QStringList{"(the telescope of the server)", "Telescope Simulator"}));
    EXPECT_EQ(status,
              QStringLiteral("1 telescope on %1").arg(QString::fromStdString(server.address())));
    EXPECT_TRUE(view.guideSettings.indi());
    EXPECT_EQ(view.guideSettings.indiMountServer, server.address());
    EXPECT_EQ(view.guideSettings.indiMountDevice, "Telescope Simulator");

    std::string whileHeld, afterRelease;
    answerNextModal([&](QWidget* pad) {
        auto* north = field<QPushButton>(pad, "N");
        // Press and release are sent separately so that the server can be asked in between; a
        // single click would leave no moment to see the motion switch On.
        QTest::mousePress(north, Qt::LeftButton);
        whileHeld = server.property("Telescope Simulator.TELESCOPE_MOTION_NS.MOTION_NORTH");
        QTest::mouseRelease(north, Qt::LeftButton);
        afterRelease = server.property("Telescope Simulator.TELESCOPE_MOTION_NS.MOTION_NORTH");
        field<QPushButton>(pad, "Close")->click();
    });
    program.shownAction({"Guiding", "Manual centring"})->trigger();
    EXPECT_EQ(whileHeld, "On");
    EXPECT_EQ(afterRelease, "Off");
    // No step above switches the telescope's connection on by name, yet it is expected On once the
    // dialogs have used it.
    EXPECT_EQ(server.property("Telescope Simulator.CONNECTION.CONNECT"), "On");
}

}  // namespace
}  // namespace nj::test
