// "Autoguiding parameters" and "Scope Pad".
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

#include "app/qt/formdialog.h"
#include "app/qt/indidevicerow.h"
#include "app/qt/serialdevicedialogs.h"
#include "app/qt/standarddialogs.h"
#include "guiding/guidesetup.h"
#include "guiding/scopepad.h"

namespace nj::qt {

namespace {

using guiding::Compass;
using guiding::GuideSetupDialog;
using guiding::ScopePadDialog;

// Adds one radio button to both the group, which makes it exclusive and gives it its id, and the
// grid, which only places it. The visible text doubles as the object name, so changing the text
// also changes the name it is found by.
QRadioButton* radio(QWidget* parent, QButtonGroup* group, const QString& text, int id,
                    QGridLayout* grid, int row, int column) {
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(text);
    group->addButton(button, id);
    grid->addWidget(button, row, column);
    return button;
}

QPushButton* pushButton(QWidget* parent, const QString& text, const char* name) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default, so Enter in a field could otherwise click one of
    // them.
    button->setAutoDefault(false);
    return button;
}

// Ties the fields of the setup dialog to a record. Clicks on the port, the serial format, an
// orientation button or Mirror change the record at once, since the visible groups and labels
// depend on them; the other fields are copied over by read. The connected lambdas hold this, so
// the object must stay in place for as long as the dialog runs.
class GuideSetupWidgets {
  public:
    GuideSetupWidgets(GuideSetupDialog& record, FormDialog& dialog) : r_(record) {
        auto* portBox = new QGroupBox(QStringLiteral("Guiding port"), &dialog);
        auto* portGrid = new QGridLayout(portBox);
        ports_ = new QButtonGroup(&dialog);
        // Fills the grid column by column, three ports to a column: choice 4 lands in row 1,
        // column 1. The id is the choice's index, the same number portChoice holds.
        for (int i = 0; i < guiding::guidePortChoices; ++i)
            radio(portBox, ports_, QString::fromLatin1(guiding::guidePortLabel(i)), i, portGrid,
                  i % 3, i / 3);
        dialog.addWidget(portBox);

        orientation_ = new QGroupBox(&dialog);
        auto* grid = new QGridLayout(orientation_);
        // Index order of compass_: bottom, top, left, right. The rotations below and the labels
        // set in show use the same order, so a change to one has to be made in all of them.
        const char* names[] = {"bottom", "top", "left", "right"};
        for (int i = 0; i < 4; ++i) compass_[i] = pushButton(orientation_, {}, names[i]);
        grid->addWidget(compass_[1], 0, 1);
        grid->addWidget(compass_[2], 1, 0);
        grid->addWidget(compass_[3], 1, 2);
        grid->addWidget(compass_[0], 2, 1);
        auto* mirror = pushButton(orientation_, QStringLiteral("Mirror"), "mirror");
        grid->addWidget(mirror, 1, 1);
        dialog.addWidget(orientation_);
        // The rotation a button sets: top 0, right 1, bottom 2, left 3.
        const int rotations[] = {2, 0, 3, 1};
        // Each lambda gets its own copy of the rotation, as the array is gone once the constructor
        // returns. The right button, index 3, passes rotation 1. The following show call then puts
        // the new labels on all four buttons.
        for (int i = 0; i < 4; ++i)
            QObject::connect(compass_[i], &QPushButton::clicked, &dialog, [this, r = rotations[i]] {
                r_.pressOrientation(r);
                show();
            });
        QObject::connect(mirror, &QPushButton::clicked, &dialog, [this] {
            r_.pressMirror();
            show();
        });

        min_ = dialog.addInt("Minimum guiding impulse", "minImpulse", r_.minImpulse, 0, 1000000);
        def_ = dialog.addInt("Default guiding impulse", "defaultImpulse", r_.defaultImpulse, 0,
                             1000000);
        max_ = dialog.addInt("Maximum guiding impluse", "maxImpulse", r_.maxImpulse, 0, 1000000);
        ms_ = dialog.addRadio("Impulses in mS", "impulsesInMs", !r_.impulsesInFrames);
        frames_ = dialog.addRadio("Impulses in frames", "impulsesInFrames", r_.impulsesInFrames);
        // The explicit group makes these two exclusive with each other, independent of other radio
        // buttons in the dialog. Only frames_ is read back, since ms_ is its opposite.
        auto* units = new QButtonGroup(&dialog);
        units->addButton(ms_);
        units->addButton(frames_);

        serial_ = new QGroupBox(QStringLiteral("Serial port guiding"), &dialog);
        auto* serialGrid = new QGridLayout(serial_);
        serialGrid->addWidget(new QLabel(QStringLiteral("Format"), serial_), 0, 0);
        formats_ = new QButtonGroup(&dialog);
        const char* formats[] = {"LX200/WinCTC", "K108", "NexStar"};
        // The id is the place in formats, so serialFormat 1 stands for K108. Reordering the names
        // would change the meaning of values already held in a record.
        for (int i = 0; i < 3; ++i)
            radio(serial_, formats_, QString::fromLatin1(formats[i]), i, serialGrid, i, 1);
        dialog.addWidget(serial_);

        parallel_ = new QGroupBox(QStringLiteral("Parallel port guiding"), &dialog);
        auto* parallelGrid = new QGridLayout(parallel_);
        parallelGrid->addWidget(new QLabel(QStringLiteral("pins 98765432"), parallel_), 0, 0);
        pins_ = new QLineEdit(toQt(r_.pinText), parallel_);
        pins_->setObjectName(QStringLiteral("pinText"));
        parallelGrid->addWidget(pins_, 1, 0);
        activeLow_ = new QCheckBox(QStringLiteral("Active low"), parallel_);
        activeLow_->setObjectName(QStringLiteral("activeLow"));
        activeLow_->setChecked(r_.activeLow);
        parallelGrid->addWidget(activeLow_, 1, 1);
        dialog.addWidget(parallel_);

        indi_ = new QGroupBox(toQt(GuideSetupDialog::indiGroupTitle), &dialog);
        indi_->setObjectName(QStringLiteral("indiMount"));
        auto* indiForm = new QFormLayout(indi_);
        const IndiDeviceRowText indiText{.serverLabel = "Server (host:port)",
                                         .deviceLabel = GuideSetupDialog::indiTelescopeLabel,
                                         .connectLabel = "Connect",
                                         .firstDevice = GuideSetupDialog::firstTelescope,
                                         .hint = "Connect lists the telescopes of the server.",
                                         .deviceName = "telescope",
                                         .listing = guiding::indiTelescopeListingText};
        // The row is kept in a member because read asks it for the server and the device after the
        // dialog has closed.
        indiRow_ = std::make_unique<IndiDeviceRow>(indi_, indiForm, indiText, r_.indiServer,
                                                   r_.indiDevice, r_.listTelescopes);
        dialog.addWidget(indi_);

        losmandy_ = new QCheckBox(QStringLiteral("Losmandy restriction"), &dialog);
        losmandy_->setObjectName(QStringLiteral("losmandy"));
        losmandy_->setChecked(r_.losmandy);
        dialog.addWidget(losmandy_);

        // button returns null for an id the group does not have, so a record with an unlisted
        // choice leaves the group with nothing checked.
        if (QAbstractButton* b = ports_->button(r_.portChoice)) b->setChecked(true);
        if (QAbstractButton* b = formats_->button(r_.serialFormat)) b->setChecked(true);
        // idClicked reports clicks by the user and not setChecked, so the presets above do not
        // arrive here. That is why the constructor calls show itself at the end.
        QObject::connect(ports_, &QButtonGroup::idClicked, &dialog, [this](int id) {
            r_.portChoice = id;
            show();
        });
        QObject::connect(formats_, &QButtonGroup::idClicked, &dialog, [this](int id) {
            r_.serialFormat = id;
            show();
        });
        show();
    }

    // Copies the fields that are not written as they change. Port choice, serial format and
    // orientation are absent because the click handlers have already stored them. Hidden groups
    // are read too, so entries made for one kind of port survive a switch to another. Call it
    // after OK, when the number checks have passed.
    void read() {
        r_.minImpulse = min_->value();
        r_.defaultImpulse = def_->value();
        r_.maxImpulse = max_->value();
        r_.impulsesInFrames = frames_->isChecked();
        r_.pinText = fromQt(pins_->text());
        r_.activeLow = activeLow_->isChecked();
        r_.losmandy = losmandy_->isChecked();
        r_.indiServer = indiRow_->server();
        r_.indiDevice = indiRow_->device();
    }

    QButtonGroup* portButtons() const { return ports_; }

  private:
    // Brings the labels and the visible groups in line with the record; it has to run after each
    // change to the port or the orientation. The serial group is the fallback, shown when the port
    // is neither parallel nor INDI. Hiding a group does not clear its fields.
    void show() {
        orientation_->setTitle(toQt(r_.orientationTitle()));
        const auto labels = r_.orientationLabels();
        for (int i = 0; i < 4; ++i) compass_[i]->setText(QString(QChar::fromLatin1(labels[i])));
        serial_->setVisible(!r_.parallelPort() && !r_.indiPort());
        parallel_->setVisible(r_.parallelPort());
        indi_->setVisible(r_.indiPort());
        losmandy_->setVisible(r_.losmandyShown());
    }

    // Refers to the caller's record and does not own it, so that record must outlive this object.
    GuideSetupDialog& r_;
    QButtonGroup* ports_ = nullptr;
    QButtonGroup* formats_ = nullptr;
    QGroupBox* orientation_ = nullptr;
    QPushButton* compass_[4] = {};
    QSpinBox* min_ = nullptr;
    QSpinBox* def_ = nullptr;
    QSpinBox* max_ = nullptr;
    QRadioButton* ms_ = nullptr;
    QRadioButton* frames_ = nullptr;
    QGroupBox* serial_ = nullptr;
    QGroupBox* parallel_ = nullptr;
    QLineEdit* pins_ = nullptr;
    QCheckBox* activeLow_ = nullptr;
    QCheckBox* losmandy_ = nullptr;
    QGroupBox* indi_ = nullptr;
    std::unique_ptr<IndiDeviceRow> indiRow_;
};

bool showGuideSetup(GuideSetupDialog& record, QWidget* parent, host::Prompts& prompts) {
    // The widgets write some clicks straight into their record, so they are given a copy. On
    // Cancel the copy is dropped and the caller's record stays as it was. The copy is declared
    // before the dialog and the widgets, so it is destroyed after both.
    GuideSetupDialog working = record;
    FormDialog dialog(record.caption(), parent);
    GuideSetupWidgets widgets(working, dialog);
    QButtonGroup* buttons = widgets.portButtons();
    // Asks the group at the time of the call, so the answer follows the port currently checked and
    // not the one the dialog opened with. checkedId is -1 when nothing is checked; that case gives
    // 0 and never reaches guidePortValue.
    const auto com = [buttons] {
        const int choice = buttons->checkedId();
        return choice >= 0 ? ports::guideComNumber(guiding::guidePortValue(choice)) : 0;
    };
    // A null row means there is nothing to add, and the dialog then goes without it.
    if (QWidget* row = serialDeviceRow(&dialog, working.serialDevices, prompts, com, buttons))
        dialog.addWidget(row);
    if (dialog.exec() != QDialog::Accepted) return false;
    widgets.read();
    static_cast<GuideSetupDialog&>(record) = working;
    return true;
}

// The pad acts while it is open; closing it in any way ends it.
bool showScopePad(ScopePadDialog& record, QWidget* parent, host::Prompts&) {
    QDialog dialog(parent);
    dialog.setWindowTitle(toQt(record.caption()));
    auto* outer = new QHBoxLayout(&dialog);
    auto* pad = new QWidget(&dialog);
    auto* grid = new QGridLayout(pad);
    // Grid places around Stop in the centre: north is at the top, east on the left and west on the
    // right.
    const struct {
        const char* text;
        Compass direction;
        int row, column;
    } buttons[] = {{"N", Compass::north, 0, 1},
                   {"S", Compass::south, 2, 1},
                   {"E", Compass::east, 1, 0},
                   {"W", Compass::west, 1, 2}};
    for (const auto& b : buttons) {
        QPushButton* button = pushButton(pad, QString::fromLatin1(b.text), b.text);
        grid->addWidget(button, b.row, b.column);
        // The mode is asked once per button while the pad is built, so the wiring stays the same
        // until the dialog closes.
        if (record.pad.holdToMove()) {
            // The telescope moves while the button is held down.
            QObject::connect(button, &QPushButton::pressed, &dialog,
                             [&record, d = b.direction] { record.pad.press(d); });
            // Passes the same direction as the press it ends. Without this connection the pad
            // would never hear that the button was let go.
            QObject::connect(button, &QPushButton::released, &dialog,
                             [&record, d = b.direction] { record.pad.release(d); });
        } else {
            // In this mode one full click sends one press, and no release follows.
            QObject::connect(button, &QPushButton::clicked, &dialog,
                             [&record, d = b.direction] { record.pad.press(d); });
        }
    }
    QPushButton* stop = pushButton(pad, QStringLiteral("Stop"), "Stop");
    grid->addWidget(stop, 1, 1);
    QObject::connect(stop, &QPushButton::clicked, &dialog, [&record] { record.pad.stopPressed(); });
    outer->addWidget(pad);

    auto* right = new QVBoxLayout;
    auto* speedBox = new QGroupBox(QStringLiteral("Speed"), &dialog);
    auto* speedLayout = new QVBoxLayout(speedBox);
    auto* speeds = new QButtonGroup(&dialog);
    const char* speedNames[] = {"Fastest", "Fast", "Slow", "Slowest"};
    // The list runs from fastest to slowest while the ids run the other way: Fastest is 3, Fast 2,
    // Slow 1 and Slowest 0. The id is what setSpeed receives.
    for (int i = 0; i < 4; ++i) {
        auto* button = new QRadioButton(QString::fromLatin1(speedNames[i]), speedBox);
        button->setObjectName(QString::fromLatin1(speedNames[i]));
        speeds->addButton(button, 3 - i);
        speedLayout->addWidget(button);
    }
    // Id 0 is Slowest. Checking it here emits no idClicked, so setSpeed is first called when the
    // user clicks a speed.
    speeds->button(0)->setChecked(true);
    QObject::connect(speeds, &QButtonGroup::idClicked, &dialog,
                     [&record](int speed) { record.pad.setSpeed(speed); });
    right->addWidget(speedBox);
    QPushButton* close = pushButton(&dialog, QStringLiteral("Close"), "Close");
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    right->addWidget(close);
    outer->addLayout(right);
    // Close gives true; Escape or the window's own close button gives false. The pad has acted on
    // the record directly, so neither result undoes anything.
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace

// The record type is spelled out because it cannot be deduced from a plain function. Adding the
// same type again would replace the earlier dialog.
void registerGuidingDialogs(DialogRegistry& registry) {
    registry.add<GuideSetupDialog>(showGuideSetup);
    registry.add<ScopePadDialog>(showScopePad);
}

}  // namespace nj::qt
