// "Serial devices" and the device row of the port dialogs.
#include "app/qt/serialdevicedialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <array>

#include "app/qt/dialogregistry.h"
#include "app/qt/formdialog.h"

namespace nj::qt {

namespace {

using ports::SerialDevicesDialog;

// What the list says of a device typed or chosen in a row.
QString describe(const SerialDevicesDialog& record, const QString& device) {
    // The paths are compared as whole text and the first match wins. An empty device gets no
    // description, as it means the standard port.
    for (const ports::SerialDevice& present : record.present)
        if (toQt(present.path) == device) return toQt(present.description);
    return device.isEmpty() ? QString() : QStringLiteral("not present now");
}

bool showSerialDevices(SerialDevicesDialog& record, QWidget* parent, host::Prompts&) {
    FormDialog dialog(record.caption(), parent);
    dialog.addText(
        "Choose or type the device each COM number stands for (a device path, "
        "a name under /dev/serial/by-id, a pseudo-terminal or simulator). An "
        "empty field means the standard serial port.");
    auto* presentBox = new QGroupBox(QStringLiteral("Serial devices present"), &dialog);
    auto* presentLayout = new QGridLayout(presentBox);
    for (std::size_t i = 0; i < record.present.size(); ++i) {
        auto* path = new QLabel(toQt(record.present[i].path), presentBox);
        // Lets the user copy a path from here into one of the fields below.
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        presentLayout->addWidget(path, static_cast<int>(i), 0);
        presentLayout->addWidget(new QLabel(toQt(record.present[i].description), presentBox),
                                 static_cast<int>(i), 1);
    }
    presentBox->setObjectName(QStringLiteral("present"));
    dialog.addWidget(presentBox);

    auto* rowsBox = new QGroupBox(QStringLiteral("Device of each COM number"), &dialog);
    auto* rows = new QGridLayout(rowsBox);
    // Index 0 belongs to COM1, the same order as record.devices, so OK can copy the fields back by
    // index.
    std::array<QComboBox*, ports::serialPortCount> fields{};
    for (int com = 1; com <= ports::serialPortCount; ++com) {
        const int row = com - 1;
        auto* label = new QLabel(QStringLiteral("COM%1").arg(com), rowsBox);
        auto* field = new QComboBox(rowsBox);
        field->setObjectName(QStringLiteral("COM%1Device").arg(com));
        field->setEditable(true);
        // Text typed and confirmed with Enter stays in the field and does not become a new list
        // entry.
        field->setInsertPolicy(QComboBox::NoInsert);
        field->setMinimumWidth(360);
        // The blank entry lets the user go back to the standard port from the list.
        field->addItem(QString());
        for (const ports::SerialDevice& present : record.present) {
            field->addItem(toQt(present.path));
            field->setItemData(field->count() - 1, toQt(present.description), Qt::ToolTipRole);
        }
        // The stored device may be missing from the list, so it is set as text and not picked by
        // index.
        field->setEditText(toQt(record.devices[static_cast<std::size_t>(row)]));
        // Looked up with no device assigned, this is the path an empty field stands for. The
        // result is dereferenced untested, so there must be one for each COM number of the loop.
        field->lineEdit()->setPlaceholderText(
            toQt(*ports::serialDevicePath(com, ports::PortDevicePaths{})));
        label->setBuddy(field);
        auto* description = new QLabel(rowsBox);
        description->setObjectName(QStringLiteral("COM%1Description").arg(com));
        // Holds the record by reference, which works because the fields and labels die with the
        // dialog, before this function returns. The text is trimmed as it will be on OK.
        const auto show = [&record, description](const QString& text) {
            description->setText(describe(record, text.trimmed()));
        };
        // The signal is connected only afterwards, so the first description has to be set by hand.
        show(field->currentText());
        QObject::connect(field, &QComboBox::editTextChanged, description, show);
        rows->addWidget(label, row, 0);
        rows->addWidget(field, row, 1);
        rows->addWidget(description, row, 2);
        fields[static_cast<std::size_t>(row)] = field;
    }
    dialog.addWidget(rowsBox);
    // A firstCom of 0 is raised to 1 and gives index 0, the field of COM1; a number above the last
    // port gives the last field.
    QComboBox* first = fields[static_cast<std::size_t>(
        std::clamp(record.firstCom, 1, ports::serialPortCount) - 1)];
    first->setFocus();
    first->lineEdit()->selectAll();
    if (dialog.exec() != QDialog::Accepted) return false;
    // A field with only blanks becomes empty and so means the standard port.
    for (std::size_t i = 0; i < fields.size(); ++i)
        record.devices[i] = fromQt(fields[i]->currentText().trimmed());
    return true;
}

}  // namespace

// The row belongs to parent. The lambdas keep copies of choice and comNumber but only a reference
// to prompts, which must outlive the row.
QWidget* serialDeviceRow(QWidget* parent, const ports::SerialDeviceChoice& choice,
                         host::Prompts& prompts, std::function<int()> comNumber,
                         QButtonGroup* group) {
    if (!choice) return nullptr;
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* device = new QLabel(row);
    device->setObjectName(QStringLiteral("serialDevice"));
    device->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* button = new QPushButton(QStringLiteral("Serial devices..."), row);
    button->setObjectName(QStringLiteral("serialDevices"));
    // Keeps Enter in the surrounding dialog from pressing this button.
    button->setAutoDefault(false);
    layout->addWidget(device, 1);
    layout->addWidget(button);
    // The row belongs to a COM port: with another kind of port (or none)
    // chosen there is no serial device to show or choose.
    const auto show = [choice, comNumber, device, row] {
        const int com = comNumber();
        device->setText(com > 0
                            ? QStringLiteral("COM%1: %2").arg(com).arg(toQt(choice.deviceOf(com)))
                            : QString());
        row->setVisible(com > 0);
    };
    show();
    // A change of port toggles two buttons, the old and the new one. The state is asked for afresh
    // each time, so the last call leaves the row right. Without a group only the button below
    // refreshes it.
    if (group) QObject::connect(group, &QButtonGroup::idToggled, row, show);
    QObject::connect(button, &QPushButton::clicked, row, [choice, comNumber, &prompts, show] {
        // With no COM port chosen comNumber() is 0, and the dialog then starts at COM1. The row is
        // refreshed afterwards because the device may have changed.
        choice.choose(prompts, std::max(comNumber(), 1));
        show();
    });
    return row;
}

void registerSerialDeviceDialogs(DialogRegistry& registry) {
    registry.add<SerialDevicesDialog>(showSerialDevices);
}

}  // namespace nj::qt
