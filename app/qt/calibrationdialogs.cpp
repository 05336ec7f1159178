// The dialogs of the dark frame and flat field commands.
#include <QLineEdit>
#include <QSpinBox>
#include <limits>

#include "app/qt/formdialog.h"
#include "app/qt/standarddialogs.h"
#include "calibration/darkdialogs.h"

namespace nj::qt {

namespace {

bool showScaleDark(calibration::ScaleDarkDialog& record, QWidget* parent, host::Prompts&) {
    FormDialog dialog(record.caption(), parent);
    QLineEdit* factor = dialog.addReal(calibration::ScaleDarkDialog::factorLabel, "factor",
                                       record.factor, -1e6, 1e6);
    if (dialog.exec() != QDialog::Accepted) return false;
    record.factor = FormDialog::realValue(factor);
    return true;
}

bool showDarkOffset(calibration::DarkOffsetDialog& record, QWidget* parent, host::Prompts&) {
    FormDialog dialog(record.caption(), parent);
    QSpinBox* offset = dialog.addInt(calibration::DarkOffsetDialog::offsetLabel, "offset",
                                     record.offset, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    if (dialog.exec() != QDialog::Accepted) return false;
    record.offset = offset->value();
    return true;
}

}  // namespace

void registerCalibrationDialogs(DialogRegistry& registry) {
    registry.add<calibration::ScaleDarkDialog>(showScaleDark);
    registry.add<calibration::DarkOffsetDialog>(showDarkOffset);
}

}  // namespace nj::qt
