// The dialogs of the video tools, the sharpness selection and the
// log-exposure sum.
#include <QButtonGroup>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>
#include <limits>

#include "app/qt/formdialog.h"
#include "app/qt/standarddialogs.h"
#include "stacking/stackingdialogs.h"

namespace nj::qt {

namespace {

// Frame numbers are 64-bit, while the spin boxes hold int. A negative number becomes 0, and
// 3000000000 becomes 2147483647.
int asInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<int>::max()));
}

// Both numbers may run from 0 to the largest int, since the form does not know the length of the
// video. They are written back only after OK.
bool showAviFrames(stacking::AviFramesDialog& record, QWidget* parent, host::Prompts&) {
    using D = stacking::AviFramesDialog;
    FormDialog dialog(record.caption(), parent);
    const int top = std::numeric_limits<int>::max();
    QSpinBox* first = dialog.addInt(D::firstLabel, "firstFrame", asInt(record.firstFrame), 0, top);
    QSpinBox* last = dialog.addInt(D::lastLabel, "lastFrame", asInt(record.lastFrame), 0, top);
    if (dialog.exec() != QDialog::Accepted) return false;
    record.firstFrame = first->value();
    record.lastFrame = last->value();
    return true;
}

bool showSharpestFrames(stacking::SharpestFramesDialog& record, QWidget* parent, host::Prompts&) {
    using D = stacking::SharpestFramesDialog;
    FormDialog dialog(record.caption(), parent);
    QSpinBox* count = dialog.addInt(D::countLabel, "count", record.count, D::countMin, D::countMax);
    // The image series command reads only the number: its buttons start unset.
    dialog.addText(D::saveGroupLabel);
    // Radio buttons with a common parent exclude one another in Qt unless they are in separate
    // groups. With two groups, one button of each pair can be checked at the same time.
    auto* ends = new QButtonGroup(&dialog);
    QRadioButton* sharpest =
        dialog.addRadio(D::sharpestLabel, "sharpest", record.showChoices && !record.leastSharp);
    QRadioButton* least =
        dialog.addRadio(D::leastSharpLabel, "leastSharp", record.showChoices && record.leastSharp);
    ends->addButton(sharpest);
    ends->addButton(least);
    dialog.addText(D::toGroupLabel);
    auto* forms = new QButtonGroup(&dialog);
    QRadioButton* fits =
        dialog.addRadio(D::fitsSetLabel, "fitsSet", record.showChoices && !record.toAvi);
    QRadioButton* avi =
        dialog.addRadio(D::aviFileLabel, "aviFile", record.showChoices && record.toAvi);
    forms->addButton(fits);
    forms->addButton(avi);
    if (dialog.exec() != QDialog::Accepted) return false;
    record.count = count->value();
    // Without choices the buttons do not count, whatever was clicked: leastSharp and toAvi keep
    // the values they came with, and only count changes.
    if (record.showChoices) {
        record.leastSharp = least->isChecked();
        record.toAvi = avi->isChecked();
    }
    return true;
}

// The crossovers are real numbers, edited as text with the limits 0 and 100 given to addReal.
// realValue turns the text back into numbers once the form has been accepted.
bool showLogSetup(stacking::LogCombineSetupDialog& record, QWidget* parent, host::Prompts&) {
    using D = stacking::LogCombineSetupDialog;
    FormDialog dialog(record.caption(), parent);
    QLineEdit* low = dialog.addReal(D::lowLabel, "lowCrossover", record.lowCrossover, 0, 100);
    QLineEdit* high = dialog.addReal(D::highLabel, "highCrossover", record.highCrossover, 0, 100);
    if (dialog.exec() != QDialog::Accepted) return false;
    record.lowCrossover = FormDialog::realValue(low);
    record.highCrossover = FormDialog::realValue(high);
    return true;
}

}  // namespace

// Binds each record type to its function above; a new dialog in this group needs its own line
// here.
void registerStackingDialogs(DialogRegistry& registry) {
    registry.add<stacking::AviFramesDialog>(showAviFrames);
    registry.add<stacking::SharpestFramesDialog>(showSharpestFrames);
    registry.add<stacking::LogCombineSetupDialog>(showLogSetup);
}

}  // namespace nj::qt
