// The dialogs of the alignment options, the difference, drift correction,
// the video tools, the sharpness selection and the log-exposure sum.
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>
#include <limits>

#include "app/qt/formdialog.h"
#include "app/qt/standarddialogs.h"
#include "stacking/stackingdialogs.h"

namespace nj::qt {

namespace {

// Fits a 64-bit frame number into the range of a spin box: -5 becomes 0 and 3000000000 becomes
// 2147483647. Without the clamp the cast could turn a large number into a negative one.
int asInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<int>::max()));
}

// "Adjust planetary cursor" shows only while "planetary" is chosen; it closes
// the dialog as OK and asks for the cursor to be sized.
bool showAlignmentOptions(stacking::AlignmentOptionsDialog& record, QWidget* parent,
                          host::Prompts&) {
    using D = stacking::AlignmentOptionsDialog;
    FormDialog dialog(record.caption(), parent);
    QSpinBox* searchX =
        dialog.addInt(D::searchXLabel, "searchX", record.searchX, D::searchMin, D::searchMax);
    QSpinBox* searchY =
        dialog.addInt(D::searchYLabel, "searchY", record.searchY, D::searchMin, D::searchMax);
    QSpinBox* halfWidth = dialog.addInt(D::halfWidthLabel, "corrHalfWidth", record.corrHalfWidth,
                                        D::areaMin, D::areaMax);
    QSpinBox* halfHeight = dialog.addInt(D::halfHeightLabel, "corrHalfHeight",
                                         record.corrHalfHeight, D::areaMin, D::areaMax);
    QCheckBox* refine = dialog.addCheck(D::refineLabel, "refineManual", record.refineManual);
    QButtonGroup* cursor =
        dialog.addChoices(D::cursorGroupLabel, "cursorType", D::cursorLabels, record.cursorType);
    auto* adjust = new QPushButton(toQt(D::adjustCursorLabel), &dialog);
    adjust->setObjectName(QStringLiteral("adjustCursor"));
    // Enter in a number field must not press this button and ask for the cursor.
    adjust->setAutoDefault(false);
    dialog.addWidget(adjust);
    // Captures the local variables by reference; they outlive each call because exec() runs inside
    // this function.
    const auto showAdjust = [&] {
        adjust->setVisible(cursor->checkedId() == stacking::cursorPlanetary);
    };
    // Sets the starting state, since the connection below reacts only to later changes.
    showAdjust();
    QObject::connect(cursor, &QButtonGroup::idToggled, &dialog, showAdjust);
    // Clears a request left in the record by an earlier run.
    record.adjustCursor = false;
    QObject::connect(adjust, &QPushButton::clicked, &dialog, [&] {
        // When the numbers pass, accept() hides the dialog, isVisible() is false and the flag
        // becomes true. When they are refused the dialog is still visible and the flag stays
        // false. The order matters: read before accept(), the dialog would still be visible in
        // both cases.
        dialog.accept();  // refused numbers keep the dialog open
        record.adjustCursor = !dialog.isVisible();
    });
    if (dialog.exec() != QDialog::Accepted) {
        record.adjustCursor = false;
        return false;
    }
    // This also runs when "adjust" closed the dialog, so the numbers typed are stored together
    // with the request for the cursor.
    record.searchX = searchX->value();
    record.searchY = searchY->value();
    record.corrHalfWidth = halfWidth->value();
    record.corrHalfHeight = halfHeight->value();
    record.refineManual = refine->isChecked();
    // checkedId() is -1 when no button is set; the record then gets type 0.
    record.cursorType = std::max(cursor->checkedId(), 0);
    return true;
}

// Any factor can be given; the two file names stand beside their fields.
bool showDifferenceFactors(stacking::DifferenceFactorsDialog& record, QWidget* parent,
                           host::Prompts&) {
    // The range is symmetric about zero, so negative factors are accepted as well.
    constexpr double factorLimit = 1e9;
    FormDialog dialog(record.caption(), parent);
    QLineEdit* first = dialog.addReal(record.firstName, "firstFactor", record.firstFactor,
                                      -factorLimit, factorLimit);
    QLineEdit* second = dialog.addReal(record.secondName, "secondFactor", record.secondFactor,
                                       -factorLimit, factorLimit);
    if (dialog.exec() != QDialog::Accepted) return false;
    record.firstFactor = FormDialog::realValue(first);
    record.secondFactor = FormDialog::realValue(second);
    return true;
}

// "Determine rates from a pair of images" closes the dialog as OK.
bool showDrift(stacking::DriftDialog& record, QWidget* parent, host::Prompts&) {
    using D = stacking::DriftDialog;
    constexpr double rateLimit = 1e9;
    FormDialog dialog(record.caption(), parent);
    QLineEdit* rateX =
        dialog.addReal(D::rateXLabel, "rateX", record.rateX, -rateLimit, rateLimit, D::rateUnit);
    QLineEdit* rateY =
        dialog.addReal(D::rateYLabel, "rateY", record.rateY, -rateLimit, rateLimit, D::rateUnit);
    QLineEdit* frameRate = dialog.addReal(D::frameRateLabel, "frameRate", record.frameRate,
                                          -rateLimit, rateLimit, D::frameRateUnit);
    // Cleared even when the button is not offered, so the caller never acts on an old request.
    record.determineRates = false;
    if (record.showDetermine) {
        auto* determine = new QPushButton(toQt(D::determineLabel), &dialog);
        determine->setObjectName(QStringLiteral("determineRates"));
        determine->setAutoDefault(false);
        dialog.addWidget(determine);
        QObject::connect(determine, &QPushButton::clicked, &dialog, [&] {
            // Set before the dialog closes, because the code after exec() decides by this flag
            // whether to read the fields.
            record.determineRates = true;
            // The qualified name calls the base class directly and passes over the check of the
            // numbers in FormDialog. A half-typed rate therefore does not hold the dialog open,
            // and on this path the fields are not read.
            dialog.QDialog::accept();
        });
    }
    if (dialog.exec() != QDialog::Accepted) {
        record.determineRates = false;
        return false;
    }
    // Leaves all three numbers of the record as they were, the frame rate included.
    if (record.determineRates) return true;  // the test replaces the rates
    record.rateX = FormDialog::realValue(rateX);
    record.rateY = FormDialog::realValue(rateY);
    record.frameRate = FormDialog::realValue(frameRate);
    return true;
}

bool showAviFrames(stacking::AviFramesDialog& record, QWidget* parent, host::Prompts&) {
    using D = stacking::AviFramesDialog;
    FormDialog dialog(record.caption(), parent);
    // The same upper end as in asInt, so a converted frame number lies within the range of its
    // box.
    const int top = std::numeric_limits<int>::max();
    QSpinBox* first = dialog.addInt(D::firstLabel, "firstFrame", asInt(record.firstFrame), 0, top);
    QSpinBox* last = dialog.addInt(D::lastLabel, "lastFrame", asInt(record.lastFrame), 0, top);
    if (dialog.exec() != QDialog::Accepted) return false;
    record.firstFrame = first->value();
    record.lastFrame = last->value();
    return true;
}

// Serves two callers: one that wants only the count and one that also wants the choices, told
// apart by showChoices.
bool showSharpestFrames(stacking::SharpestFramesDialog& record, QWidget* parent, host::Prompts&) {
    using D = stacking::SharpestFramesDialog;
    FormDialog dialog(record.caption(), parent);
    QSpinBox* count = dialog.addInt(D::countLabel, "count", record.count, D::countMin, D::countMax);
    // The image series command reads only the number: its buttons start unset.
    dialog.addText(D::saveGroupLabel);
    // Radio buttons under one parent exclude each other by default. Two groups keep the pairs
    // apart, so that choosing an output form does not clear the choice of sharpest or least sharp.
    auto* ends = new QButtonGroup(&dialog);
    // With showChoices set exactly one button of the pair starts on; without it both conditions
    // are false and both stay off.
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
    // Without the choices both flags of the record keep their values, whatever was clicked. With
    // them, one button of each pair is enough to read, as the other is its opposite.
    if (record.showChoices) {
        record.leastSharp = least->isChecked();
        record.toAvi = avi->isChecked();
    }
    return true;
}

bool showLogSetup(stacking::LogCombineSetupDialog& record, QWidget* parent, host::Prompts&) {
    using D = stacking::LogCombineSetupDialog;
    FormDialog dialog(record.caption(), parent);
    // Both crossovers are given the range 0 to 100, and the record changes only after OK.
    QLineEdit* low = dialog.addReal(D::lowLabel, "lowCrossover", record.lowCrossover, 0, 100);
    QLineEdit* high = dialog.addReal(D::highLabel, "highCrossover", record.highCrossover, 0, 100);
    if (dialog.exec() != QDialog::Accepted) return false;
    record.lowCrossover = FormDialog::realValue(low);
    record.highCrossover = FormDialog::realValue(high);
    return true;
}

}  // namespace

// Each record type is tied to the function that shows it. A new dialog needs its line here, or
// QtHost::runDialog finds nothing to run for its record.
void registerStackingDialogs(DialogRegistry& registry) {
    registry.add<stacking::AlignmentOptionsDialog>(showAlignmentOptions);
    registry.add<stacking::DifferenceFactorsDialog>(showDifferenceFactors);
    registry.add<stacking::DriftDialog>(showDrift);
    registry.add<stacking::AviFramesDialog>(showAviFrames);
    registry.add<stacking::SharpestFramesDialog>(showSharpestFrames);
    registry.add<stacking::LogCombineSetupDialog>(showLogSetup);
}

}  // namespace nj::qt
