#pragma once
// A plain settings dialog: labelled fields in a form, OK and Cancel.
// Fields carry object names so that tests can find and fill them.
#include <QDialog>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;

namespace nj::qt {

QString toQt(std::string_view text);
std::string fromQt(const QString& text);

class FormDialog : public QDialog {
    Q_OBJECT
  public:
    FormDialog(std::string_view caption, QWidget* parent);

    QLabel* addText(std::string_view text);
    // Any integer can be typed; one outside [min, max] is refused on OK with
    // the standard range message, and the dialog stays open on that field.
    QSpinBox* addInt(std::string_view label, const char* name, int value, int min, int max);
    // A number edited as text, so that every digit of a double is kept;
    // checked on OK like addInt. A unit, when given, is shown after the field.
    QLineEdit* addReal(std::string_view label, const char* name, double value, double min,
                       double max, std::string_view unit = {});
    // The number of a field made by addReal (0 when it is not one).
    static double realValue(const QLineEdit* field);
    QDoubleSpinBox* addDouble(std::string_view label, const char* name, double value, double min,
                              double max, int decimals);
    QLineEdit* addLine(std::string_view label, const char* name, const std::string& value,
                       int maxLength = 0);
    QCheckBox* addCheck(std::string_view label, const char* name, bool value);
    QRadioButton* addRadio(std::string_view label, const char* name, bool checked);
    // A titled group (object name name) of radio buttons whose ids are their
    // places in choices.
    QButtonGroup* addChoices(std::string_view title, const char* name,
                             std::span<const std::string_view> choices, int chosen);
    // Adds a row of any widget (a group, a button row).
    void addWidget(QWidget* widget);
    void addRow(std::string_view label, QWidget* field);
    QDialogButtonBox* buttons() const { return buttons_; }
    // The form the labelled rows go to.
    QFormLayout* form() const { return form_; }

    void accept() override;

  private:
    // Each says what is wrong with its field (empty when nothing) and
    // gives the field to return to.
    struct FieldCheck {
        QWidget* field;
        std::function<QString()> problem;
    };

    QVBoxLayout* outer_;
    QFormLayout* form_;
    QDialogButtonBox* buttons_;
    std::vector<FieldCheck> checks_;
};

// The standard texts of refused numbers.
QString integerRangeMessage(int min, int max);
QString realRangeMessage(double min, double max);

}  // namespace nj::qt
