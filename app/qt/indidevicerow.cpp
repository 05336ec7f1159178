/*
 * Builds the server and device rows of an INDI dialog and fills the device choice through a lister
 * callback. The constructor sets up the fields from the given server and device; a click on the
 * button then asks the lister, refills the choice and reports in the status line. server() and
 * device() read the widgets at the time of the call.
 */
#include "app/qt/indidevicerow.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "app/qt/formdialog.h"
#include "sources/artemislibrary.h"

namespace nj::qt {

namespace {

// The devices as the choice offers them: the first of the server, then by
// name; the device kept before stays offered when the server has not been
// asked yet or no longer has it.
void fillDevices(QComboBox* devices, std::string_view first, const std::vector<std::string>& names,
                 const std::string& chosen) {
    devices->clear();
    devices->addItem(toQt(first), QString());
    for (const std::string& name : names) devices->addItem(toQt(name), toQt(name));
    // A chosen name missing from the list is added at the end: with names {B} and chosen A the
    // entries are first, B, A, and A is selected.
    if (!chosen.empty() && devices->findData(toQt(chosen)) < 0)
        devices->addItem(toQt(chosen), toQt(chosen));
    // findData() gives -1 for no match, which becomes 0, the first entry.
    devices->setCurrentIndex(std::max(0, devices->findData(toQt(chosen))));
}

}  // namespace

IndiDeviceRow::IndiDeviceRow(QWidget* parent, QFormLayout* form, const IndiDeviceRowText& text,
                             const std::string& server, const std::string& device, Lister lister) {
    auto* row = new QWidget(parent);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    server_ = new QLineEdit(toQt(server), row);
    server_->setObjectName(QStringLiteral("server"));
    server_->setPlaceholderText(toQt(sources::defaultIndiServer));
    auto* list = new QPushButton(toQt(text.connectLabel), row);
    list->setObjectName(QStringLiteral("connect"));
    list->setAutoDefault(false);
    rowLayout->addWidget(server_, 1);
    rowLayout->addWidget(list);
    form->addRow(toQt(text.serverLabel), row);

    devices_ = new QComboBox(parent);
    devices_->setObjectName(QString::fromLatin1(text.deviceName));
    devices_->setMinimumContentsLength(28);
    fillDevices(devices_, text.firstDevice, {}, device);
    form->addRow(toQt(text.deviceLabel), devices_);
    status_ = new QLabel(toQt(text.hint), parent);
    status_->setWordWrap(true);
    status_->setObjectName(QStringLiteral("status"));
    form->addRow(status_);

    // The handler holds this and a copy of text, whose string views still point at the caller's
    // characters; the row and those characters must live as long as the button can be clicked.
    QObject::connect(list, &QPushButton::clicked, parent, [this, list, text, lister] {
        if (!lister) return;
        const std::string address =
            this->server().empty() ? sources::defaultIndiServer : this->server();
        const std::string kept = this->device();
        status_->setText(QStringLiteral("Asking %1 ...").arg(toQt(address)));
        list->setEnabled(false);
        std::vector<std::string> found;
        const bool answered = lister(address, found);
        list->setEnabled(true);
        // With nothing kept, the first device found is selected; a kept name stays selected even
        // if the server does not list it.
        fillDevices(devices_, text.firstDevice, found,
                    kept.empty() && !found.empty() ? found.front() : kept);
        status_->setText(toQt(text.listing(answered, found.size(), address)));
    });
}

std::string IndiDeviceRow::server() const {
    return fromQt(server_->text().trimmed());
}

std::string IndiDeviceRow::device() const {
    // Reads the entry's data, not its label, so the first entry gives an empty string.
    return fromQt(devices_->currentData().toString());
}

}  // namespace nj::qt
