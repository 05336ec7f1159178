#pragma once
// A plain settings dialog: labelled fields in a form, OK and Cancel.
// Fields carry object names so that tests can find and fill them.
#include <QDialog>
#include <string>
#include <string_view>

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
    QSpinBox* addInt(std::string_view label, const char* name, int value, int min, int max);
    QDoubleSpinBox* addDouble(std::string_view label, const char* name, double value, double min,
                              double max, int decimals);
    QLineEdit* addLine(std::string_view label, const char* name, const std::string& value,
                       int maxLength = 0);
    QCheckBox* addCheck(std::string_view label, const char* name, bool value);
    QRadioButton* addRadio(std::string_view label, const char* name, bool checked);
    // Adds a row of any widget (a group, a button row).
    void addWidget(QWidget* widget);
    void addRow(std::string_view label, QWidget* field);
    QDialogButtonBox* buttons() const { return buttons_; }

  private:
    QVBoxLayout* outer_;
    QFormLayout* form_;
    QDialogButtonBox* buttons_;
};

}  // namespace nj::qt
