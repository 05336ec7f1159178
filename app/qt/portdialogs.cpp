// The dialogs of long-exposure control and port setup.
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/qt/formdialog.h"
#include "app/qt/serialdevicedialogs.h"
#include "app/qt/standarddialogs.h"
#include "ports/cameraportdialog.h"
#include "ports/sac8dialog.h"

namespace nj::qt {

namespace {

using ports::CameraControlPortDialog;
using ports::LogExposureDialog;
using ports::ParallelPortInitDialog;
using ports::Sac8CameraDialog;
using ports::TwainWindowTitleDialog;

// Upper limit of the exposure and phase times in these dialogs, 10000 s or about 2 h 46 min. A
// spin box clamps to its range, so a larger value in a record is shown as this limit and stored as
// such on OK.
constexpr int maxPhaseMs = 10000000;

// Edits stay in the widgets until OK, so the record needs no working copy: a cancelled dialog
// returns before the first assignment.
bool showLogExposure(LogExposureDialog& record, QWidget* parent, host::Prompts&) {
    FormDialog dialog(record.caption(), parent);
    QSpinBox* maximum =
        dialog.addInt("Maximum exposure time (mS)", "maximumMs", record.maximumMs,
                      LogExposureDialog::minMaximumMs, LogExposureDialog::maxMaximumMs);
    QSpinBox* steps = dialog.addInt("Total binary exposure steps", "steps", record.steps,
                                    LogExposureDialog::minSteps, LogExposureDialog::maxSteps);
    QLineEdit* minimum = dialog.addLine("Minimum exposure time (mS)", "minimumMs", {});
    minimum->setReadOnly(true);
    // Works out the minimum on a throwaway record, so that the formula stays in minimumMs() and
    // the caller's record is not touched before OK. It refers to the local widget pointers, so its
    // connections must not outlive this function; their context, the dialog, is a local too.
    auto refresh = [&] {
        LogExposureDialog now;
        now.maximumMs = maximum->value();
        now.steps = steps->value();
        minimum->setText(QString::number(now.minimumMs()));
    };
    // valueChanged comes only with a change, so the first minimum has to be filled in by hand.
    refresh();
    QObject::connect(maximum, &QSpinBox::valueChanged, &dialog, refresh);
    QObject::connect(steps, &QSpinBox::valueChanged, &dialog, refresh);
    // Any nonzero value selects the proportional button; on OK it is stored as 1, so a record that
    // came with 2 goes back with 1.
    QRadioButton* single =
        dialog.addRadio("Single exposure per binary step", "single", record.proportional == 0);
    QRadioButton* proportional = dialog.addRadio("Proportional exposures per step", "proportional",
                                                 record.proportional != 0);
    if (dialog.exec() != QDialog::Accepted) return false;
    record.maximumMs = maximum->value();
    record.steps = steps->value();
    record.proportional = proportional->isChecked() && !single->isChecked() ? 1 : 0;
    return true;
}

// The port radio buttons of the two port dialogs, ids as the records number them.
QGroupBox* portGroup(QWidget* parent, QButtonGroup* group, const char* customLabel,
                     QLineEdit* hexField, const char* hexLabel, bool withCom) {
    // The caller makes both the button group and the hex field and keeps the pointers, because it
    // reads the choice and the address from them later.
    auto* box = new QGroupBox(QStringLiteral("Port"), parent);
    auto* grid = new QGridLayout(box);
    const char* lpt[] = {"LPT1", "LPT2", "LPT3"};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(QString::fromLatin1(lpt[i]), box);
        button->setObjectName(QString::fromLatin1(lpt[i]));
        // The ids count up from lpt1Button, LPT3 being lpt1Button + 2, so the port constants must
        // stay consecutive. The COM buttons below rely on the same rule from com1Button on.
        group->addButton(button, ports::lpt1Button + i);
        grid->addWidget(button, i, 0);
    }
    auto* custom = new QRadioButton(QString::fromLatin1(customLabel), box);
    custom->setObjectName(QStringLiteral("LPTcustom"));
    group->addButton(custom, ports::lptCustomButton);
    grid->addWidget(custom, 3, 0);
    auto* hexRow = new QHBoxLayout;
    hexRow->addWidget(hexField);
    hexRow->addWidget(new QLabel(QString::fromLatin1(hexLabel), box));
    // Joining the grid makes the box the parent of the hex field, whatever parent the caller gave
    // it.
    grid->addLayout(hexRow, 3, 1);
    if (withCom) {
        for (int n = 1; n <= 8; ++n) {
            auto* button = new QRadioButton(QStringLiteral("COM%1").arg(n), box);
            button->setObjectName(QStringLiteral("COM%1").arg(n));
            group->addButton(button, ports::com1Button + n - 1);
            // Two COM ports share a row under the four LPT rows: COM1 goes to row 4, column 0,
            // COM2 to row 4, column 1, and COM8 to row 4 + 7 / 2 = 7, column 1.
            grid->addWidget(button, 4 + (n - 1) / 2, (n - 1) % 2);
        }
    }
    return box;
}

// LPT1..LPT3 and "LPT ---->" with its "hex addr." field, the button chosen.
QLineEdit* addLptGroup(FormDialog& dialog, QButtonGroup* group, int button,
                       const std::string& hexAddress) {
    auto* hex = new QLineEdit(toQt(hexAddress), &dialog);
    hex->setObjectName(QStringLiteral("hexAddress"));
    // Four characters hold any 16-bit hex address, up to FFFF. A longer text from the record is
    // cut to four here.
    hex->setMaxLength(4);
    hex->setMaximumWidth(70);
    dialog.addWidget(portGroup(&dialog, group, "LPT ---->", hex, "hex addr.", false));
    // A number that has no button in this group, such as that of a COM port, leaves nothing
    // checked, and checkedId() then gives -1.
    if (QAbstractButton* chosen = group->button(button)) chosen->setChecked(true);
    return hex;
}

// Ties the widgets of the camera port dialog to a record in both directions. Each click that
// changes more than its own field goes the same way: read() saves what was typed, the record
// applies its rule, show() displays the result. The slots hold this object's address and the
// record is held by reference, so both must stay in place while the dialog runs. The widgets
// belong to their Qt parents, not to this class.
class CameraPortWidgets {
  public:
    CameraPortWidgets(CameraControlPortDialog& record, FormDialog& dialog, host::Prompts& prompts)
        : record_(record), prompts_(prompts) {
        ports_ = new QButtonGroup(&dialog);
        hex_ = new QLineEdit(&dialog);
        hex_->setObjectName(QStringLiteral("customAddress"));
        hex_->setMaxLength(4);
        hex_->setMaximumWidth(70);
        auto* columns = new QWidget(&dialog);
        auto* row = new QHBoxLayout(columns);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(portGroup(columns, ports_, "LPT ->", hex_, "hex", true), 0, Qt::AlignTop);

        auto* right = new QWidget(columns);
        auto* form = new QGridLayout(right);
        heading_ = new QLabel(right);
        heading_->setObjectName(QStringLiteral("heading"));
        QFont mono = heading_->font();
        mono.setFamily(QStringLiteral("Monospace"));
        mono.setStyleHint(QFont::Monospace);
        form->addWidget(heading_, 0, 1);
        const char* labels[] = {"Port state during integration exposure",
                                "Exposure finale port state", "Post exposure port state",
                                "Port quiescent state", "Disabled port state"};
        const char* names[] = {"integration", "finale", "post", "quiescent", "disabled"};
        // Row i shows the same port state here, in labels and names, and in the texts arrays of
        // read() and show(); a change of order has to be made in all of them. The grid row is i +
        // 1 because the heading takes row 0.
        for (int i = 0; i < 5; ++i) {
            patterns_[i] = new QLineEdit(right);
            patterns_[i]->setObjectName(QString::fromLatin1(names[i]));
            patterns_[i]->setMaxLength(static_cast<int>(CameraControlPortDialog::maxPatternLength));
            patterns_[i]->setFont(mono);
            patterns_[i]->setMaximumWidth(110);
            form->addWidget(new QLabel(QString::fromLatin1(labels[i]), right), i + 1, 0);
            form->addWidget(patterns_[i], i + 1, 1);
        }
        const char* timeLabels[] = {"Exposure time (mS)", "Exposure finale time (mS)",
                                    "Post exposure time (mS)"};
        const char* timeNames[] = {"exposureMs", "finaleMs", "postMs"};
        // Index 0 is the exposure, 1 the finale and 2 the post exposure time, as read() and show()
        // expect. They take grid rows 6 to 8, after the five patterns, and the check box follows
        // in row 9.
        for (int i = 0; i < 3; ++i) {
            times_[i] = new QSpinBox(right);
            times_[i]->setObjectName(QString::fromLatin1(timeNames[i]));
            times_[i]->setRange(0, maxPhaseMs);
            form->addWidget(new QLabel(QString::fromLatin1(timeLabels[i]), right), i + 6, 0);
            form->addWidget(times_[i], i + 6, 1);
        }
        log_ = new QCheckBox(QStringLiteral("Log exp"), right);
        log_->setObjectName(QStringLiteral("logExposures"));
        form->addWidget(log_, 9, 1);
        row->addWidget(right, 1);
        dialog.addWidget(columns);

        auto* defaults = new QWidget(&dialog);
        auto* buttons = new QHBoxLayout(defaults);
        buttons->setContentsMargins(0, 0, 0, 0);
        addDefaultsButton(buttons, "Restore SC mod parallel defaults",
                          &CameraControlPortDialog::restoreScParallelDefaults);
        addDefaultsButton(buttons, "Restore SC mod serial defaults",
                          &CameraControlPortDialog::restoreScSerialDefaults);
        addDefaultsButton(buttons, "Restore JGUSB mod parallel defaults",
                          &CameraControlPortDialog::restoreJgUsbParallelDefaults);
        dialog.addWidget(defaults);

        // Fills the widgets before anything is connected. Later calls from the slots do not set
        // them off again either, since idClicked and clicked come from clicks and not from
        // setChecked().
        show();
        // The group already has the new choice when idClicked arrives, so read() has stored it in
        // portButton before choosePort() runs; choosePort() cannot learn the former port from that
        // field.
        QObject::connect(ports_, &QButtonGroup::idClicked, &dialog, [this](int button) {
            read();
            record_.choosePort(button);
            show();
        });
        // The record gets the prompts along with the new state, and show() then sets the box to
        // what the record holds, even if that differs from the click. As with the ports, read()
        // has already stored the new state.
        QObject::connect(log_, &QCheckBox::clicked, &dialog, [this](bool on) {
            read();
            record_.setLogExposures(on, prompts_);
            show();
        });
    }

    // Widgets -> record.
    void read() {
        record_.portButton = ports_->checkedId();
        record_.customAddress = fromQt(hex_->text());
        // Same order as the pattern rows built in the constructor.
        std::string* texts[] = {&record_.integration, &record_.finale, &record_.post,
                                &record_.quiescent, &record_.disabled};
        for (int i = 0; i < 5; ++i) *texts[i] = fromQt(patterns_[i]->text());
        record_.exposureMs = times_[0]->value();
        record_.finaleMs = times_[1]->value();
        record_.postMs = times_[2]->value();
        record_.logExposures = log_->isChecked();
    }

    QButtonGroup* portButtons() const { return ports_; }

  private:
    // Record -> widgets.
    void show() {
        // Checking one button releases the former one, as the group is exclusive. A number without
        // a button changes nothing, so the former choice stays visible.
        if (QAbstractButton* button = ports_->button(record_.portButton)) button->setChecked(true);
        hex_->setText(toQt(record_.customAddress));
        heading_->setText(toQt(record_.heading));
        const std::string* texts[] = {&record_.integration, &record_.finale, &record_.post,
                                      &record_.quiescent, &record_.disabled};
        for (int i = 0; i < 5; ++i) patterns_[i]->setText(toQt(*texts[i]));
        // The spin boxes clamp to 0..maxPhaseMs: a record time of 12000000 appears as 10000000,
        // and the next read() writes that back.
        times_[0]->setValue(record_.exposureMs);
        times_[1]->setValue(record_.finaleMs);
        times_[2]->setValue(record_.postMs);
        log_->setChecked(record_.logExposures);
    }

    // The member pointer lets the three buttons share one slot that differs only in the defaults
    // it applies. read() comes first so that fields the chosen restore function leaves alone keep
    // what was typed.
    void addDefaultsButton(QHBoxLayout* row, const char* text,
                           void (CameraControlPortDialog::*restore)()) {
        auto* button = new QPushButton(QString::fromLatin1(text));
        // Otherwise a button in a dialog becomes its default on getting the focus, and Enter would
        // replace the settings instead of accepting them.
        button->setAutoDefault(false);
        row->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, button, [this, restore] {
            read();
            (record_.*restore)();
            show();
        });
    }

    // The caller's working copy; it changes during editing, not just on OK.
    CameraControlPortDialog& record_;
    host::Prompts& prompts_;
    QButtonGroup* ports_;
    QLineEdit* hex_;
    // Text from the record, shown only; read() does not take it back.
    QLabel* heading_;
    QLineEdit* patterns_[5];
    QSpinBox* times_[3];
    QCheckBox* log_;
};

// The widgets are built before the serial device row because that row needs their button group.
// Whatever the clicks or the row change in the working copy reaches the record in the single
// assignment after OK.
bool showCameraControlPort(CameraControlPortDialog& record, QWidget* parent,
                           host::Prompts& prompts) {
    // The buttons inside edit a working copy; Cancel leaves the record as it was.
    CameraControlPortDialog working = record;
    FormDialog dialog(record.caption(), parent);
    CameraPortWidgets widgets(working, dialog, prompts);
    QButtonGroup* buttons = widgets.portButtons();
    // The number of the chosen COM port, or 0 for an LPT port or no choice: com1Button + 2 gives
    // 3. It asks the group at each call, so it follows later clicks.
    const auto com = [buttons] {
        const int button = buttons->checkedId();
        return ports::isComButton(button) ? button - ports::com1Button + 1 : 0;
    };
    // No row is added when serialDeviceRow() returns null.
    if (QWidget* row = serialDeviceRow(&dialog, working.serialDevices, prompts, com, buttons))
        dialog.addWidget(row);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Typing in a field is connected to no slot, so whatever was entered since the last click is
    // still only in the widgets.
    widgets.read();
    record = working;
    return true;
}

// No slot writes to the record while the dialog is open, so it is edited without a working copy.
bool showParallelPortInit(ParallelPortInitDialog& record, QWidget* parent, host::Prompts&) {
    FormDialog dialog(record.caption(), parent);
    auto* group = new QButtonGroup(&dialog);
    QLineEdit* hex = addLptGroup(dialog, group, record.portButton, record.hexAddress);
    if (dialog.exec() != QDialog::Accepted) return false;
    record.portButton = group->checkedId();
    record.hexAddress = fromQt(hex->text());
    return true;
}

// The title is stored as typed, an empty one included; Cancel keeps the old one.
bool showTwainWindowTitle(TwainWindowTitleDialog& record, QWidget* parent, host::Prompts&) {
    FormDialog dialog(record.caption(), parent);
    dialog.addText(TwainWindowTitleDialog::hint);
    QLineEdit* title = dialog.addLine("Title", "title", record.title);
    if (dialog.exec() != QDialog::Accepted) return false;
    record.title = fromQt(title->text());
    return true;
}

// "Advanced setting" edits a working copy; Cancel leaves the record as it was.
bool showSac8Camera(Sac8CameraDialog& record, QWidget* parent, host::Prompts& prompts) {
    Sac8CameraDialog working = record;
    FormDialog dialog(record.caption(), parent);
    auto* group = new QButtonGroup(&dialog);
    QLineEdit* hex = addLptGroup(dialog, group, record.portButton, record.hexAddress);
    QCheckBox* ampOff = dialog.addCheck("Amp off during exposure", "ampOff", record.ampOff);
    QCheckBox* highResolution =
        dialog.addCheck("High resolution mode", "highResolution", record.highResolution);
    QCheckBox* alternate =
        dialog.addCheck("Alternate interlace", "alternateInterlace", record.alternateInterlace);
    QCheckBox* match = dialog.addCheck("Match odd/even fields", "matchFields", record.matchFields);
    QCheckBox* log = dialog.addCheck("Log exp", "logExposures", record.logExposures);
    QSpinBox* exposure =
        dialog.addInt("Exposure (ms)", "exposureMs", record.exposureMs, 0, maxPhaseMs);
    auto* advanced = new QPushButton(QStringLiteral("Advanced setting"), &dialog);
    advanced->setObjectName(QStringLiteral("advanced"));
    advanced->setAutoDefault(false);
    dialog.addWidget(advanced);
    // What editWindowTitle() changes goes into the working copy at once, while this dialog is
    // still open, and is dropped if this dialog is then cancelled.
    QObject::connect(advanced, &QPushButton::clicked, &dialog,
                     [&working, &prompts] { working.editWindowTitle(prompts); });
    if (dialog.exec() != QDialog::Accepted) return false;
    // The widget values are added to the working copy and not to the record, so that the final
    // assignment carries them together with the advanced setting.
    working.portButton = group->checkedId();
    working.hexAddress = fromQt(hex->text());
    working.ampOff = ampOff->isChecked();
    working.highResolution = highResolution->isChecked();
    working.alternateInterlace = alternate->isChecked();
    working.matchFields = match->isChecked();
    working.logExposures = log->isChecked();
    working.exposureMs = exposure->value();
    record = working;
    return true;
}

}  // namespace

// Links each record type to the function that shows it, the only way to reach those functions from
// outside. Each returns true only after OK, with the record updated; a new dialog here needs its
// own line.
void registerPortDialogs(DialogRegistry& registry) {
    registry.add<TwainWindowTitleDialog>(showTwainWindowTitle);
    registry.add<Sac8CameraDialog>(showSac8Camera);
    registry.add<LogExposureDialog>(showLogExposure);
    registry.add<CameraControlPortDialog>(showCameraControlPort);
    registry.add<ParallelPortInitDialog>(showParallelPortInit);
    registerSerialDeviceDialogs(registry);
}

}  // namespace nj::qt
