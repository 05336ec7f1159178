// The dialogs of the dark frame, flat field, pixel filter and star finder commands.
#include <QButtonGroup>
#include <QLineEdit>
#include <QSpinBox>
#include <limits>

#include "app/qt/formdialog.h"
#include "app/qt/standarddialogs.h"
#include "calibration/analysisdialogs.h"
#include "calibration/darkdialogs.h"
#include "calibration/pixelfilterdialogs.h"

namespace nj::qt {

namespace {

// The record supplies the start value and is written only after OK, so a cancelled dialog leaves
// the factor as it was and returns false.
bool showScaleDark(calibration::ScaleDarkDialog& record, QWidget* parent, host::Prompts&) {
    FormDialog dialog(record.caption(), parent);
    QLineEdit* factor = dialog.addReal(calibration::ScaleDarkDialog::factorLabel, "factor",
                                       record.factor, -1e6, 1e6);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The field is a line of text, so the number has to be parsed back out of it through
    // FormDialog.
    record.factor = FormDialog::realValue(factor);
    return true;
}

bool showDarkOffset(calibration::DarkOffsetDialog& record, QWidget* parent, host::Prompts&) {
    FormDialog dialog(record.caption(), parent);
    // The limits span the whole 32-bit range, so negative offsets can be entered as well as
    // positive ones.
    QSpinBox* offset = dialog.addInt(calibration::DarkOffsetDialog::offsetLabel, "offset",
                                     record.offset, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    if (dialog.exec() != QDialog::Accepted) return false;
    record.offset = offset->value();
    return true;
}

bool showStarCount(calibration::StarCountDialog& record, QWidget* parent, host::Prompts&) {
    FormDialog dialog(record.caption(), parent);
    // A count cannot be negative, hence the lower limit of 0.
    QSpinBox* count = dialog.addInt(calibration::StarCountDialog::countLabel, "count", record.count,
                                    0, std::numeric_limits<int>::max());
    if (dialog.exec() != QDialog::Accepted) return false;
    record.count = count->value();
    return true;
}

// Both choice groups use the position of a choice as its button id, which is also the number kept
// in the record. The three fields are written together after OK, so Cancel cannot leave a
// half-changed record.
bool showColdPixel(calibration::ColdPixelDialog& record, QWidget* parent, host::Prompts&) {
    using Dialog = calibration::ColdPixelDialog;
    FormDialog dialog(record.caption(), parent);
    QButtonGroup* range = dialog.addChoices(Dialog::detectRangeLabel, "detectRange",
                                            Dialog::detectRangeChoices, record.detectRange);
    QButtonGroup* replace = dialog.addChoices(Dialog::replaceWithLabel, "replaceWith",
                                              Dialog::replaceWithChoices, record.replaceWith);
    QLineEdit* threshold =
        dialog.addReal(Dialog::thresholdLabel, "threshold", record.threshold, 0.0, 1e6);
    if (dialog.exec() != QDialog::Accepted) return false;
    // checkedId() is -1 when no button is checked, for example if the record held a number without
    // a choice; that becomes 0, the first choice.
    record.detectRange = std::max(range->checkedId(), 0);
    record.replaceWith = std::max(replace->checkedId(), 0);
    record.threshold = FormDialog::realValue(threshold);
    return true;
}

}  // namespace

// Ties each record type to the function that shows it. The show functions are local to this file,
// so a new dialog here can be reached only once it is added to this list.
void registerCalibrationDialogs(DialogRegistry& registry) {
    registry.add<calibration::ScaleDarkDialog>(showScaleDark);
    registry.add<calibration::DarkOffsetDialog>(showDarkOffset);
    registry.add<calibration::StarCountDialog>(showStarCount);
    registry.add<calibration::ColdPixelDialog>(showColdPixel);
}

}  // namespace nj::qt
