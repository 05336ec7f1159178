// The dialogs of the image file commands.
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

#include "app/qt/formdialog.h"
#include "app/qt/standarddialogs.h"
#include "app/view/fitsheaderdialog.h"
#include "imagefiles/fits16.h"

namespace nj::qt {

namespace {

// The record is written only after OK, so Cancel leaves it as it was.
bool showSaturateOrScale(imagefiles::SaturateOrScaleDialog& record, QWidget* parent,
                         host::Prompts&) {
    using D = imagefiles::SaturateOrScaleDialog;
    FormDialog dialog(record.caption(), parent);
    dialog.addText(record.text);
    QRadioButton* saturate = dialog.addRadio(D::saturateLabel, "saturate", !record.scaleSelected);
    QRadioButton* scale = dialog.addRadio(D::scaleLabel, "scale", record.scaleSelected);
    QDoubleSpinBox* factor =
        dialog.addDouble(D::factorLabel, "scaleFactor", record.scaleFactor, 0.0, 1e9, 6);
    // toggled fires only on a change, so the starting state has to be set by hand; the connection
    // below then keeps the factor editable exactly while scaling is chosen.
    factor->setEnabled(record.scaleSelected);
    QObject::connect(scale, &QRadioButton::toggled, factor, &QWidget::setEnabled);
    if (dialog.exec() != QDialog::Accepted) return false;
    record.scaleSelected = scale->isChecked() && !saturate->isChecked();
    // The factor is stored even when saturation is chosen and the field is disabled, so the record
    // keeps the number.
    record.scaleFactor = factor->value();
    return true;
}

bool showFitsHeader(app::FitsHeaderDialog& record, QWidget* parent, host::Prompts&) {
    FormDialog dialog(record.caption(), parent);
    auto* table = new QWidget(&dialog);
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Parameter"), table), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Value"), table), 0, 1);
    QLineEdit* keywords[4];
    QLineEdit* values[4];
    // Row 0 of the grid holds the headings, so card 0 goes into grid row 1, and its fields are
    // named keyword1 and value1.
    for (int row = 0; row < 4; ++row) {
        const auto& card = record.cards[static_cast<std::size_t>(row)];
        keywords[row] = new QLineEdit(toQt(card.keyword), table);
        keywords[row]->setObjectName(QStringLiteral("keyword%1").arg(row + 1));
        // QLineEdit cuts text already present when a shorter limit is set, so a longer keyword
        // would be shown, and on OK stored, in its cut form.
        keywords[row]->setMaxLength(static_cast<int>(app::FitsHeaderDialog::keywordLength));
        keywords[row]->setMaximumWidth(110);
        values[row] = new QLineEdit(toQt(card.value), table);
        values[row]->setObjectName(QStringLiteral("value%1").arg(row + 1));
        values[row]->setMinimumWidth(260);
        grid->addWidget(keywords[row], row + 1, 0);
        grid->addWidget(values[row], row + 1, 1);
    }
    dialog.addWidget(table);
    if (dialog.exec() != QDialog::Accepted) return false;
    // All four cards are written back, changed or not, in the order in which they were shown.
    for (int row = 0; row < 4; ++row) {
        auto& card = record.cards[static_cast<std::size_t>(row)];
        card.keyword = fromQt(keywords[row]->text());
        card.value = fromQt(values[row]->text());
    }
    return true;
}

}  // namespace

// Ties the two record types to their display functions; it must run before a file command asks the
// registry for either dialog.
void registerImageFileDialogs(DialogRegistry& registry) {
    registry.add<imagefiles::SaturateOrScaleDialog>(showSaturateOrScale);
    registry.add<app::FitsHeaderDialog>(showFitsHeader);
}

}  // namespace nj::qt
