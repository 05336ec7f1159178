/*
 * Builds a settings dialog row by row and holds back OK until the checked numbers are in range.
 * Each add method creates a widget owned by the dialog, puts it in the form and returns it, so the
 * caller can read it after exec. The integer and text-number fields also leave a check in checks_,
 * which accept runs in the order the fields were added. Limits of the other fields are kept by the
 * widgets themselves.
 */
#include "app/qt/formdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

namespace nj::qt {

QString toQt(std::string_view text) {
    // The length is passed because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string fromQt(const QString& text) {
    return text.toStdString();
}

FormDialog::FormDialog(std::string_view caption, QWidget* parent)
    : QDialog(parent),
      outer_(new QVBoxLayout(this)),
      form_(new QFormLayout),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(toQt(caption));
    outer_->addLayout(form_);
    outer_->addStretch();
    outer_->addWidget(buttons_);
    // QDialog::accept is virtual, so this connection reaches FormDialog::accept and its checks
    // even though it names the base class.
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QLabel* FormDialog::addText(std::string_view text) {
    auto* label = new QLabel(toQt(text), this);
    label->setWordWrap(true);
    form_->addRow(label);
    return label;
}

QString integerRangeMessage(int min, int max) {
    return QStringLiteral("Please enter an integer between %1 and %2.").arg(min).arg(max);
}

QString realRangeMessage(double min, double max) {
    // FloatingPointShortest prints a limit with as few digits as identify it, so 0.1 appears as
    // 0.1 and not with a tail of rounding digits.
    return QStringLiteral("Please enter a number between %1 and %2.")
        .arg(QString::number(min, 'g', QLocale::FloatingPointShortest),
             QString::number(max, 'g', QLocale::FloatingPointShortest));
}

QSpinBox* FormDialog::addInt(std::string_view label, const char* name, int value, int min,
                             int max) {
    auto* field = new QSpinBox(this);
    field->setObjectName(name);
    // The box itself takes any integer, so that a number typed out of range
    // is answered with the range rather than silently cut while typing.
    field->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // A preset outside [min, max] is shown unchanged, since the box accepts it, and is refused on
    // OK like a typed one.
    field->setValue(value);
    field->setMinimumWidth(100);
    form_->addRow(toQt(label), field);
    // The check reads the field when OK is pressed, not now. Holding the bare pointer works
    // because field and check both belong to this dialog.
    checks_.push_back({field, [field, min, max] {
                           const int v = field->value();
                           return v < min || v > max ? integerRangeMessage(min, max) : QString();
                       }});
    return field;
}

double FormDialog::realValue(const QLineEdit* field) {
    bool ok = false;
    // Text is read in the C locale, the one addReal writes it in, so the decimal point is a dot
    // whatever the desktop's language.
    const double value = QLocale::c().toDouble(field->text().trimmed(), &ok);
    return ok ? value : 0.0;
}

QLineEdit* FormDialog::addReal(std::string_view label, const char* name, double value, double min,
                               double max, std::string_view unit) {
    // The shortest text that reads back as exactly the same double.
    auto* field =
        new QLineEdit(QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest), this);
    field->setObjectName(name);
    field->setMinimumWidth(160);
    if (unit.empty()) {
        form_->addRow(toQt(label), field);
    } else {
        auto* row = new QHBoxLayout;
        row->addWidget(field);
        row->addWidget(new QLabel(toQt(unit), this));
        form_->addRow(toQt(label), row);
    }
    checks_.push_back({field, [field, min, max] {
                           bool ok = false;
                           const double v = QLocale::c().toDouble(field->text().trimmed(), &ok);
                           if (!ok) return QStringLiteral("Please enter a number.");
                           return v < min || v > max ? realRangeMessage(min, max) : QString();
                       }});
    return field;
}

// Stops at the first field with a problem, so the user sees one message at a time. Returning
// without QDialog::accept leaves exec running and the entries as typed.
void FormDialog::accept() {
    for (const FieldCheck& check : checks_) {
        const QString problem = check.problem();
        if (problem.isEmpty()) continue;
        QMessageBox::warning(this, windowTitle(), problem);
        check.field->setFocus();
        // The cast gives null for other kinds of widget, so just the matching one of these two
        // lines acts. Selecting the text lets the next keystroke replace the refused number.
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(check.field)) spin->selectAll();
        if (auto* line = qobject_cast<QLineEdit*>(check.field)) line->selectAll();
        return;
    }
    QDialog::accept();
}

QDoubleSpinBox* FormDialog::addDouble(std::string_view label, const char* name, double value,
                                      double min, double max, int decimals) {
    auto* field = new QDoubleSpinBox(this);
    field->setObjectName(name);
    // Decimals and range come before the value, because setValue rounds and clamps to whatever is
    // set at that moment. With the default upper limit of 99.99, a preset of 250 would be cut to
    // 99.99. No check is queued, as the box enforces its own range.
    field->setDecimals(decimals);
    field->setRange(min, max);
    field->setValue(value);
    field->setMinimumWidth(100);
    form_->addRow(toQt(label), field);
    return field;
}

QLineEdit* FormDialog::addLine(std::string_view label, const char* name, const std::string& value,
                               int maxLength) {
    auto* field = new QLineEdit(toQt(value), this);
    field->setObjectName(name);
    // A length of 0 keeps QLineEdit's own limit. A positive one also cuts a preset that is longer.
    if (maxLength > 0) field->setMaxLength(maxLength);
    form_->addRow(toQt(label), field);
    return field;
}

QCheckBox* FormDialog::addCheck(std::string_view label, const char* name, bool value) {
    auto* box = new QCheckBox(toQt(label), this);
    box->setObjectName(name);
    box->setChecked(value);
    form_->addRow(box);
    return box;
}

QRadioButton* FormDialog::addRadio(std::string_view label, const char* name, bool checked) {
    auto* button = new QRadioButton(toQt(label), this);
    button->setObjectName(name);
    button->setChecked(checked);
    form_->addRow(button);
    return button;
}

QButtonGroup* FormDialog::addChoices(std::string_view title, const char* name,
                                     std::span<const std::string_view> choices, int chosen) {
    auto* box = new QGroupBox(toQt(title), this);
    box->setObjectName(name);
    auto* column = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    for (int i = 0; i < static_cast<int>(choices.size()); ++i) {
        auto* button = new QRadioButton(toQt(choices[i]), box);
        // If chosen is not a valid place in choices, no button is checked and the group's
        // checkedId is -1 until the user picks one.
        button->setChecked(i == chosen);
        group->addButton(button, i);
        column->addWidget(button);
    }
    form_->addRow(box);
    return group;
}

void FormDialog::addWidget(QWidget* widget) {
    // A row without a label spans both columns of the form.
    form_->addRow(widget);
}

void FormDialog::addRow(std::string_view label, QWidget* field) {
    form_->addRow(toQt(label), field);
}

}  // namespace nj::qt
