// The INDI camera as a user reaches it in the window program: Driver >
// "INDI camera...", the server typed in, "Connect" lists its cameras, one is
// chosen and OK connects it; the choice is kept in the settings.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <cstdlib>

#include "sources/sourcecommands.h"
#include "tests/support/indiserver.h"
#include "uitestsupport.h"

namespace nj::test {
namespace {

// With NJ_SCREENSHOT_DIR set, the dialog as the user sees it goes there.
void keepScreenshot(QWidget* dialog, const char* name) {
    const char* folder = std::getenv("NJ_SCREENSHOT_DIR");
    if (folder && *folder) dialog->grab().save(QString::fromUtf8(folder) + "/" + name);
}

TEST(IndiCameraDialog, ConnectListsTheServersCamerasAndOkConnectsTheOneChosen) {
    IndiServer server({"indi_simulator_ccd", "indi_simulator_telescope"});
    ASSERT_TRUE(server.running());
    UiProgram program;
    app::CNightjarView& view = *program.view;
    ASSERT_EQ(view.deviceSettings.indiServer, "localhost:7624");

    QStringList offered;
    QString status;
    answerNextModal([&](QWidget* dialog) {
        field<QLineEdit>(dialog, "server")->setText(QString::fromStdString(server.address()));
        field<QPushButton>(dialog, "connect")->click();
        auto* cameras = field<QComboBox>(dialog, "camera");
        for (int i = 0; i < cameras->count(); ++i) offered << cameras->itemText(i);
        status = field<QLabel>(dialog, "status")->text();
        cameras->setCurrentIndex(cameras->findText(QStringLiteral("CCD Simulator")));
        keepScreenshot(dialog, "indi-device-dialog.png");
        pressOk(dialog);
    });
    program.shownAction({"Driver", "INDI camera..."})->trigger();

    // The telescope is not a camera.
    EXPECT_EQ(offered, (QStringList{"(the first camera of the server)", "CCD Simulator"}));
    EXPECT_EQ(status,
              QStringLiteral("1 camera on %1").arg(QString::fromStdString(server.address())));
    EXPECT_EQ(view.deviceSettings.indiServer, server.address());
    EXPECT_EQ(view.deviceSettings.indiCamera, "CCD Simulator");
    ASSERT_NE(view.connectedSource(), nullptr);
    EXPECT_EQ(view.sourceState.artemisConnected(), 1);
    EXPECT_TRUE(program.shownAction({"Driver", "Artemis"})->isChecked());

    // Its controls in the controls dialog, applied as they change; the frame
    // follows the binning.
    const int sensorWidth = view.image.imageWidth;
    QStringList labels;
    answerNextModal([&](QWidget* dialog) {
        for (QLabel* label : dialog->findChildren<QLabel*>()) labels << label->text();
        const QList<QSpinBox*> spins = dialog->findChildren<QSpinBox*>();
        ASSERT_GE(spins.size(), 3);
        keepScreenshot(dialog, "indi-controls-dialog.png");
        spins[2]->setValue(2);  // Gain, Offset, Binning ...
        pressOk(dialog);
    });
    program.shownAction({"Video", "Video Source"})->trigger();
    EXPECT_TRUE(labels.contains(QStringLiteral("Binning")))
        << labels.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Temperature set-point (C)")));
    EXPECT_EQ(server.property("CCD Simulator.CCD_BINNING.HOR_BIN"), "2");
    EXPECT_EQ(view.image.imageWidth, sensorWidth / 2);

    // Kept: the next connect goes to the same camera without the dialog.
    program.shownAction({"Driver", "Disconnect"})->trigger();
    EXPECT_EQ(view.connectedSource(), nullptr);
    program.shownAction({"Driver", "Artemis"})->trigger();
    EXPECT_EQ(view.sourceState.artemisConnected(), 1);
}

TEST(IndiCameraDialog, AServerThatIsNotThereIsSaidSo) {
    UiProgram program;
    QString status;
    answerNextModal([&](QWidget* dialog) {
        field<QLineEdit>(dialog, "server")->setText(QStringLiteral("127.0.0.1:1"));
        field<QPushButton>(dialog, "connect")->click();
        status = field<QLabel>(dialog, "status")->text();
        pressCancel(dialog);
    });
    program.shownAction({"Driver", "INDI camera..."})->trigger();
    EXPECT_EQ(status, QStringLiteral("The INDI server 127.0.0.1:1 does not answer."));
    EXPECT_EQ(program.view->deviceSettings.indiServer, "localhost:7624");
    EXPECT_EQ(program.view->connectedSource(), nullptr);
}

}  // namespace
}  // namespace nj::test
