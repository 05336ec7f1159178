// The dialogs of remote control and outputs: FTP setup, the shell command
// and the external control port.
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/qt/formdialog.h"
#include "app/qt/serialdevicedialogs.h"
#include "app/qt/standarddialogs.h"
#include "remote/externalcommands.h"
#include "remote/ftpcommands.h"

namespace nj::qt {

namespace {

using remote::ExternalPortDialog;
using remote::FtpSetupDialog;
using remote::ShellCommandDialog;

// The fields start from the record and are copied back only after OK, so Cancel leaves the record
// as it was. The other dialogs here keep the same rule, and the result tells the caller whether
// the record was updated.
bool showFtpSetup(FtpSetupDialog& record, QWidget* parent, host::Prompts&) {
    FormDialog dialog(record.caption(), parent);
    // Format 0 is BMP and 1 is JPG; with another value both buttons start unset.
    QRadioButton* bmp = dialog.addRadio("FTP BMP files", "ftpBmp", record.ftpFormat == 0);
    QRadioButton* jpg = dialog.addRadio("FTP JPG files", "ftpJpg", record.ftpFormat == 1);
    QLineEdit* server = dialog.addLine("FTP server", "ftpServer", record.ftpServer);
    QLineEdit* user = dialog.addLine("FTP username", "ftpUser", record.ftpUser);
    QLineEdit* password = dialog.addLine("FTP password", "ftpPassword", record.ftpPassword);
    // Hides the characters on screen only; text() below still returns what was typed.
    password->setEchoMode(QLineEdit::Password);
    QLineEdit* directory = dialog.addLine("FTP directory", "ftpDirectory", record.ftpDirectory);
    QLineEdit* fileName = dialog.addLine("FTP filename", "ftpFileName", record.ftpFileName);
    auto* requireTls = new QCheckBox(QStringLiteral("Require TLS"), &dialog);
    requireTls->setObjectName(QStringLiteral("ftpRequireTls"));
    requireTls->setChecked(record.ftpRequireTls);
    requireTls->setToolTip(
        QStringLiteral("Log in only over TLS, so that the password is never sent in the clear"));
    dialog.addWidget(requireTls);
    // Each widget is owned by its Qt parent and goes away with the dialog at the end of this
    // function. The values must therefore be read before it returns.
    auto* label = new QGroupBox(QStringLiteral("Image label"), &dialog);
    auto* labelLayout = new QVBoxLayout(label);
    auto* title = new QLineEdit(toQt(record.ftpTitle), label);
    title->setObjectName(QStringLiteral("ftpTitle"));
    auto* timeTag = new QCheckBox(QStringLiteral("Time tag"), label);
    timeTag->setObjectName(QStringLiteral("ftpTimeTag"));
    timeTag->setChecked(record.ftpTimeTag);
    labelLayout->addWidget(title);
    labelLayout->addWidget(timeTag);
    dialog.addWidget(label);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Neither button is set while no format was ever chosen; OK keeps that.
    if (bmp->isChecked()) record.ftpFormat = 0;
    if (jpg->isChecked()) record.ftpFormat = 1;
    record.ftpServer = fromQt(server->text());
    record.ftpUser = fromQt(user->text());
    record.ftpPassword = fromQt(password->text());
    record.ftpDirectory = fromQt(directory->text());
    record.ftpFileName = fromQt(fileName->text());
    record.ftpTitle = fromQt(title->text());
    record.ftpTimeTag = timeTag->isChecked();
    record.ftpRequireTls = requireTls->isChecked();
    return true;
}

bool showShellCommand(ShellCommandDialog& record, QWidget* parent, host::Prompts&) {
    FormDialog dialog(record.caption(), parent);
    QLineEdit* command = dialog.addLine("", "shellCommand", record.shellCommand);
    command->setMinimumWidth(360);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The command is stored exactly as typed, blanks included.
    record.shellCommand = fromQt(command->text());
    return true;
}

// externalPort counts from zero: 0 stands for COM1 and 7 for COM8, with -1 for no port.
bool showExternalPort(ExternalPortDialog& record, QWidget* parent, host::Prompts& prompts) {
    FormDialog dialog(record.caption(), parent);
    auto* box = new QGroupBox(QStringLiteral("Port number"), &dialog);
    auto* grid = new QGridLayout(box);
    auto* ports = new QButtonGroup(&dialog);
    for (int n = 0; n < 8; ++n) {
        auto* button = new QRadioButton(QStringLiteral("COM%1").arg(n + 1), box);
        button->setObjectName(QStringLiteral("COM%1").arg(n + 1));
        button->setChecked(record.externalPort == n);
        // The id is the value stored in externalPort, so checkedId() can go back into the record
        // unchanged.
        ports->addButton(button, n);
        // Two buttons to a row: COM6 has n = 5 and lands in row 2, column 1.
        grid->addWidget(button, n / 2, n % 2);
    }
    dialog.addWidget(box);
    // Turns the id into a COM number: id 2 gives 3 for COM3, and -1 gives 0. The group pointer is
    // copied and stays valid as long as the dialog, its parent.
    const auto com = [ports] { return ports->checkedId() + 1; };  // 0 when none is chosen
    // Without a device choice in the record there is no row to add.
    if (QWidget* row = serialDeviceRow(&dialog, record.serialDevices, prompts, com, ports))
        dialog.addWidget(row);
    if (dialog.exec() != QDialog::Accepted) return false;
    record.externalPort = ports->checkedId();  // -1 when none is chosen
    return true;
}

}  // namespace

// The functions above are local to this file and are reached through the registry. A record type
// missing from it makes QtHost::runDialog report the dialog and return false.
void registerRemoteDialogs(DialogRegistry& registry) {
    registry.add<FtpSetupDialog>(showFtpSetup);
    registry.add<ShellCommandDialog>(showShellCommand);
    registry.add<ExternalPortDialog>(showExternalPort);
}

}  // namespace nj::qt
