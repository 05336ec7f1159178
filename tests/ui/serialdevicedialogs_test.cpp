// "Serial devices" through the Qt host: reached from the COM port dialogs,
// it lists what is plugged in, takes a chosen or typed device, and the
// dialog that opened it shows the new device at once.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "guiding/guidesetup.h"
#include "ports/cameraportdialog.h"
#include "remote/externalcommands.h"
#include "uitestsupport.h"

namespace nj::test {
namespace {

// Returns the text of the row that names the device. The marker for a missing label keeps that
// case apart from a row that exists but is empty, which the camera dialog shows for a parallel
// port.
QString deviceRow(QWidget* dialog) {
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("serialDevice"));
    return label ? label->text() : QStringLiteral("(no device row)");
}

// Finds a button by its exact visible text at any depth in the dialog. The tests use it for the
// guide setup dialog; in the camera and external port dialogs they look buttons up by object name.
QRadioButton* radioNamed(QWidget* dialog, const QString& text) {
    for (QRadioButton* button : dialog->findChildren<QRadioButton*>())
        if (button->text() == text) return button;
    ADD_FAILURE() << "no radio button " << text.toStdString();
    return nullptr;
}

// Device paths set in the dialogs end up in paths, through choice, which each test copies into its
// dialog record. choice is built from paths and host, so both must stay declared above it.
class SerialDeviceDialogTest : public testing::Test {
  protected:
    SerialDeviceDialogTest() { uiApplication(); }
    ~SerialDeviceDialogTest() override { std::filesystem::remove(host.logPath()); }
    qt::QtHost host{
        (std::filesystem::temp_directory_path() / "nightjar-serialdialogs.log").string()};
    ports::PortDevicePaths paths;
    // The lambda supplies the devices taken as plugged in, so the tests do not depend on the
    // machine's real ports. Each entry has a path and a description.
    ports::SerialDeviceChoice choice = ports::serialDeviceChoice(paths, host, [] {
        return std::vector<ports::SerialDevice>{
            {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "FTDI FT232R USB UART (ttyUSB5)"},
            {"simulator", "the sky simulator's mount"}};
    });
};

TEST_F(SerialDeviceDialogTest, GuideSetupChoosesTheDeviceOfTheChosenComPort) {
    guiding::GuideSetupDialog record;
    // Port choices count from zero, as does paths.serialDevices: Com 2 is 1, and Com 4, chosen
    // below, is 3 in both.
    record.portChoice = 1;  // Com 2
    record.serialDevices = choice;
    QString before, afterRadio, after, presentText, description;
    bool focused = false;
    answerNextModal([&](QWidget* dialog) {
        before = deviceRow(dialog);
        radioNamed(dialog, QStringLiteral("Com 4"))->click();
        afterRadio = deviceRow(dialog);
        // Set up before the click on the button, because that click blocks until the devices
        // dialog closes. When it returns, the new device is stored and the row can be read again.
        answerNextModal([&](QWidget* devices) {
            // Ends each label with a bar, so the check below can require that a path is directly
            // followed by its own description.
            for (QLabel* label :
                 devices->findChild<QGroupBox*>(QStringLiteral("present"))->findChildren<QLabel*>())
                presentText += label->text() + QLatin1Char('|');
            auto* field = devices->findChild<QComboBox*>(QStringLiteral("COM4Device"));
            // The widget that has the focus when the dialog is the active window.
            focused = field && (devices->focusWidget() == field ||
                                devices->focusWidget() == field->lineEdit());
            // Picks an entry from the list, as opposed to typing a path, which another test
            // covers.
            field->setCurrentIndex(
                field->findText(QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0")));
            // Read while the dialog is still open, so the description must follow the selection
            // without waiting for OK.
            description = devices->findChild<QLabel*>(QStringLiteral("COM4Description"))->text();
            pressOk(devices);
        });
        dialog->findChild<QPushButton*>(QStringLiteral("serialDevices"))->click();
        after = deviceRow(dialog);
        pressOk(dialog);
    });
    ASSERT_TRUE(host.runDialog(record));
    // Ports without a chosen device show the system's own: COM2 is ttyS1 and COM4 is ttyS3, one
    // lower because ttyS counts from zero.
    EXPECT_EQ(before, QStringLiteral("COM2: /dev/ttyS1"));
    EXPECT_EQ(afterRadio, QStringLiteral("COM4: /dev/ttyS3"));
    EXPECT_TRUE(presentText.contains(QStringLiteral(
        "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0|FTDI FT232R USB UART (ttyUSB5)|")))
        << presentText.toStdString();
    EXPECT_TRUE(focused);
    EXPECT_EQ(description, QStringLiteral("FTDI FT232R USB UART (ttyUSB5)"));
    EXPECT_EQ(after, QStringLiteral("COM4: /dev/serial/by-id/usb-FTDI_FT232R-if00-port0"));
    EXPECT_EQ(paths.serialDevices[3], "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
    EXPECT_EQ(record.portChoice, 3);
}

// "Serial devices..." is there only while a COM port is chosen: not for a
// parallel port, INDI, or no port at all.
TEST_F(SerialDeviceDialogTest, TheDeviceRowIsShownOnlyForAComPort) {
    // isVisible is also false when a parent is hidden, so this only tells something while the
    // dialog is on the screen. It is therefore called from inside the answers.
    const auto buttonShown = [](QWidget* dialog) {
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("serialDevices"));
        return button && button->isVisible();
    };
    guiding::GuideSetupDialog guide;
    guide.portChoice = guiding::indiPortChoice;
    guide.serialDevices = choice;
    std::vector<std::pair<std::string, bool>> seen;
    answerNextModal([&](QWidget* dialog) {
        // The first entry is the state on opening, before any click, so the stored INDI choice
        // alone must hide the button.
        seen.emplace_back("INDI", buttonShown(dialog));
        // The order switches between COM and other ports, so each click has to change the button's
        // visibility, in both directions.
        for (const char* port : {"Com 3", "LPT2", "Com 1", "INDI"}) {
            radioNamed(dialog, QString::fromLatin1(port))->click();
            seen.emplace_back(port, buttonShown(dialog));
        }
        pressCancel(dialog);
    });
    // A cancelled dialog makes runDialog return false.
    EXPECT_FALSE(host.runDialog(guide));
    const std::vector<std::pair<std::string, bool>> expected = {
        {"INDI", false}, {"Com 3", true}, {"LPT2", false}, {"Com 1", true}, {"INDI", false}};
    EXPECT_EQ(seen, expected);

    ports::CameraControlPortDialog camera;
    camera.serialDevices = choice;
    // Both start as the opposite of what is expected, so a dialog that never came up cannot pass.
    bool lpt = true, com2 = false;
    answerNextModal([&](QWidget* dialog) {
        lpt = buttonShown(dialog);
        dialog->findChild<QRadioButton*>(QStringLiteral("COM2"))->click();
        com2 = buttonShown(dialog);
        pressCancel(dialog);
    });
    EXPECT_FALSE(host.runDialog(camera));
    EXPECT_FALSE(lpt);
    EXPECT_TRUE(com2);

    remote::ExternalPortDialog external;
    // -1 means that no port is chosen.
    external.externalPort = -1;
    external.serialDevices = choice;
    bool none = true, com5 = false;
    answerNextModal([&](QWidget* dialog) {
        none = buttonShown(dialog);
        dialog->findChild<QRadioButton*>(QStringLiteral("COM5"))->click();
        com5 = buttonShown(dialog);
        pressCancel(dialog);
    });
    EXPECT_FALSE(host.runDialog(external));
    EXPECT_FALSE(none);
    EXPECT_TRUE(com5);
}

TEST_F(SerialDeviceDialogTest, TypedTextIsKeptAndCancelChangesNothing) {
    remote::ExternalPortDialog record;
    record.externalPort = 0;
    record.serialDevices = choice;
    // Opens the devices dialog twice from the same parent: the first time it is confirmed, the
    // second time cancelled. The parent is then confirmed, which must not bring back the cancelled
    // text.
    answerNextModal([&](QWidget* dialog) {
        answerNextModal([&](QWidget* devices) {
            // The blanks around the path are there to be trimmed: " /dev/pts/7 " is stored as
            // "/dev/pts/7".
            devices->findChild<QComboBox*>(QStringLiteral("COM1Device"))
                ->setEditText(QStringLiteral(" /dev/pts/7 "));
            devices->findChild<QComboBox*>(QStringLiteral("COM2Device"))
                ->setEditText(QStringLiteral("/dev/ttyACM0"));
            pressOk(devices);
        });
        dialog->findChild<QPushButton*>(QStringLiteral("serialDevices"))->click();
        answerNextModal([&](QWidget* devices) {
            devices->findChild<QComboBox*>(QStringLiteral("COM1Device"))
                ->setEditText(QStringLiteral("/dev/ttyUSB9"));
            pressCancel(devices);
        });
        dialog->findChild<QPushButton*>(QStringLiteral("serialDevices"))->click();
        pressOk(dialog);
    });
    ASSERT_TRUE(host.runDialog(record));
    // Still the text of the first visit; "/dev/ttyUSB9" from the cancelled one must not arrive.
    EXPECT_EQ(paths.serialDevices[0], "/dev/pts/7");
    EXPECT_EQ(paths.serialDevices[1], "/dev/ttyACM0");
}

TEST_F(SerialDeviceDialogTest, CameraPortRowFollowsTheComButtonsOnly) {
    // Set after the fixture has built choice. The row can only show this path if choice reads
    // paths when asked and took no copy at the start.
    paths.serialDevices[2] = "/dev/ttyUSB0";
    ports::CameraControlPortDialog record;
    record.serialDevices = choice;
    QString lpt, com3;
    answerNextModal([&](QWidget* dialog) {
        lpt = deviceRow(dialog);
        dialog->findChild<QRadioButton*>(QStringLiteral("COM3"))->click();
        com3 = deviceRow(dialog);
        pressCancel(dialog);
    });
    EXPECT_FALSE(host.runDialog(record));
    // An empty text, not the marker from deviceRow: the label exists but names nothing while a
    // parallel port is chosen.
    EXPECT_EQ(lpt, QString());
    EXPECT_EQ(com3, QStringLiteral("COM3: /dev/ttyUSB0"));
}

// The window program's own menu command reaches the devices.
TEST(SerialDevicesInTheProgram, GuidingSetupOfTheWindowChoosesTheDevice) {
    // The whole program brings its own device paths, kept in the view's cameraPort, so the fixture
    // above is not used.
    UiProgram program;
    bool rowShown = false;
    answerNextModal([&](QWidget* dialog) {
        rowShown = deviceRow(dialog) == QStringLiteral("COM2: /dev/ttyS1");
        answerNextModal([&](QWidget* devices) {
            devices->findChild<QComboBox*>(QStringLiteral("COM2Device"))
                ->setEditText(QStringLiteral("simulator"));
            pressOk(devices);
        });
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("serialDevices"));
        ASSERT_NE(button, nullptr);
        button->click();
        // Cancelling the setup dialog does not take the device back, since it was stored when the
        // devices dialog was confirmed.
        pressCancel(dialog);
    });
    // Does not return until the setup dialog has closed, so both results can be checked right
    // after it.
    program.shownAction({"Guiding", "Setup guiding"})->trigger();
    EXPECT_TRUE(rowShown);
    EXPECT_EQ(program.view->cameraPort.devicePaths.serialDevices[1], "simulator");
}

}  // namespace
}  // namespace nj::test
