// The dialogs of capture setup, quick settings, the keypad, the raw colour
// matrix, AVI recording and the display contrast.
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "app/qt/formdialog.h"
#include "app/qt/standarddialogs.h"
#include "app/view/contrastdialog.h"
#include "capture/avicapturecommand.h"
#include "capture/capturesetupadvanced.h"
#include "capture/capturesetupdialog.h"
#include "capture/quicksetupdialog.h"
#include "capture/quicksetupkeypad.h"
#include "capture/rawmatrixdialog.h"

namespace nj::qt {

namespace {

using capture::AdvancedCaptureDialog;
using capture::CaptureSetupDialog;
using capture::KeypadDialog;
using capture::QuickSettingsDialog;
using capture::RawMatrixDialog;

// Push buttons in a dialog are auto-default unless told otherwise, and Return could then press one
// of these instead of OK. The button is created without a parent; the layout hands it to the
// widget it belongs to, which then owns it.
QPushButton* addButton(QBoxLayout* row, std::string_view text, const char* name) {
    auto* button = new QPushButton(toQt(text));
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
}

// Wide enough for that many of the widest letter a mask uses, with the frame.
int textFieldWidth(const QLineEdit& field, int characters) {
    // Measured in the field's own font, so the width follows the font in use. With a widest letter
    // of 9 pixels and a frame of 2, 32 characters need 288 + 4 + 12 = 304 pixels.
    int widest = 0;
    for (const QChar letter : QStringLiteral("0rgb"))
        widest = std::max(widest, field.fontMetrics().horizontalAdvance(letter));
    const int text = characters * widest;
    return text + 2 * field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &field) +
           12;
}

// Only creates and names the box; the caller still has to place it in a layout.
QCheckBox* check(QWidget* parent, std::string_view text, const char* name) {
    auto* box = new QCheckBox(toQt(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// ------------------------------------------------------- Skyreel setup ---

class CaptureSetupWidgets {
  public:
    // Builds the controls, fills them from the record with show() and then connects the buttons.
    // The controls belong to the dialog through their Qt parents, while this object keeps plain
    // pointers to them and references to the record and prompts. It must therefore not be used
    // after the dialog is gone, and the record has to outlive it.
    CaptureSetupWidgets(CaptureSetupDialog& record, FormDialog& dialog, host::Prompts& prompts)
        : r_(record), prompts_(prompts) {
        using D = CaptureSetupDialog;
        // The start values given here last only until show() below puts in those of the record.
        frames_ = dialog.addInt(D::framesPerImageLabel, "framesPerImage", 1, D::minFramesPerImage,
                                D::maxFramesPerImage);
        total_ = dialog.addInt(D::totalImagesLabel, "totalImages", 1, D::minTotalImages,
                               D::maxTotalImages);
        subject_ = dialog.addLine(D::subjectIdLabel, "subjectId", {});
        lapse_ = dialog.addInt(D::timeLapseLabel, "timeLapseMs", 0, D::minTimeLapseMs, 2147483647);

        auto* directoryRow = new QWidget(&dialog);
        auto* row = new QHBoxLayout(directoryRow);
        row->setContentsMargins(0, 0, 0, 0);
        QPushButton* chooseDirectory = addButton(row, D::imageDirectoryButton, "imageDirectory");
        directory_ = new QLabel(directoryRow);
        directory_->setObjectName(QStringLiteral("imageDirectoryText"));
        row->addWidget(directory_, 1);
        dialog.addWidget(directoryRow);

        auto* options = new QGroupBox(QStringLiteral("Options"), &dialog);
        auto* grid = new QGridLayout(options);
        saveFits_ = check(options, D::saveFitsLabel, "saveFits");
        colour_ = check(options, D::colourImagesLabel, "colourImages");
        display_ = check(options, D::displayDuringCaptureLabel, "displayDuringCapture");
        addAligned_ = check(options, D::autoAddAlignedLabel, "autoAddAligned");
        addFixed_ = check(options, D::autoAddFixedLabel, "autoAddFixed");
        focus_ = check(options, D::focusAidLabel, "focusAid");
        saveAvi_ = check(options, D::saveAviLabel, "saveAvi");
        raw_ = check(options, D::rawColourLabel, "rawColour");
        grid->addWidget(saveFits_, 0, 0);
        grid->addWidget(saveAvi_, 1, 0);
        grid->addWidget(new QLabel(toQt(D::saveAviNote), options), 1, 1);
        grid->addWidget(colour_, 2, 0);
        grid->addWidget(raw_, 2, 1);
        grid->addWidget(display_, 3, 0);
        grid->addWidget(focus_, 4, 0);
        grid->addWidget(addAligned_, 5, 0);
        grid->addWidget(new QLabel(toQt(D::autoAddAlignedNote), options), 5, 1);
        grid->addWidget(addFixed_, 6, 0);
        grid->addWidget(new QLabel(toQt(D::autoAddFixedNote), options), 6, 1);
        dialog.addWidget(options);

        auto* contrast = new QGroupBox(QStringLiteral("Contrast"), &dialog);
        auto* contrastGrid = new QGridLayout(contrast);
        contrastModes_ = new QButtonGroup(contrast);
        // The button ids 0 to 2 are the numeric values of the contrast mode; read() and show()
        // convert between the two by a cast, so the order of the labels must match the enum.
        for (int i = 0; i < 3; ++i) {
            auto* button = new QRadioButton(toQt(D::autoContrastLabels[i]), contrast);
            button->setObjectName(QStringLiteral("autoContrast%1").arg(i));
            contrastModes_->addButton(button, i);
            contrastGrid->addWidget(button, i, 0);
        }
        black_ = new QDoubleSpinBox(contrast);
        black_->setObjectName(QStringLiteral("blackPercent"));
        white_ = new QDoubleSpinBox(contrast);
        white_->setObjectName(QStringLiteral("whitePercent"));
        for (QDoubleSpinBox* box : {black_, white_}) {
            box->setRange(0.0, 100.0);
            // The box rounds to these three decimals, so a percentage of 0.12345 in the record
            // comes back from read() as 0.123.
            box->setDecimals(3);
        }
        contrastGrid->addWidget(new QLabel(toQt(D::blackPercentLabel), contrast), 0, 1);
        contrastGrid->addWidget(black_, 0, 2);
        contrastGrid->addWidget(new QLabel(toQt(D::whitePercentLabel), contrast), 1, 1);
        contrastGrid->addWidget(white_, 1, 2);
        dialog.addWidget(contrast);

        auto* buttonsRow = new QWidget(&dialog);
        auto* buttons = new QHBoxLayout(buttonsRow);
        buttons->setContentsMargins(0, 0, 0, 0);
        QPushButton* advanced = addButton(buttons, D::advancedButton, "advanced");
        QPushButton* rawSetup = addButton(buttons, D::rawSetupButton, "rawSetup");
        buttons->addStretch();
        dialog.addWidget(buttonsRow);

        // Must come after the last control is created, since it writes to every one of them.
        show();
        // Wraps a member function of the record as a button handler. read() first gives the action
        // what has been typed so far, and show() then brings its changes back to the controls.
        // Without the read, show() would overwrite unsaved typing with old values. The action's
        // result is not needed, as show() is right in either case.
        auto act = [this](bool (CaptureSetupDialog::*run)(host::Prompts&)) {
            return [this, run] {
                read();
                (r_.*run)(prompts_);
                show();
            };
        };
        QObject::connect(chooseDirectory, &QPushButton::clicked, &dialog,
                         act(&CaptureSetupDialog::chooseImageDirectory));
        QObject::connect(advanced, &QPushButton::clicked, &dialog,
                         act(&CaptureSetupDialog::openAdvanced));
        QObject::connect(rawSetup, &QPushButton::clicked, &dialog,
                         act(&CaptureSetupDialog::openRawSetup));
    }

    // Numbers typed out of range are refused on OK; read before that (for
    // the buttons, or after Cancel) they count as the nearest allowed one.
    void read() {
        using D = CaptureSetupDialog;
        r_.framesPerImage =
            std::clamp(frames_->value(), D::minFramesPerImage, D::maxFramesPerImage);
        r_.totalImages = std::clamp(total_->value(), D::minTotalImages, D::maxTotalImages);
        r_.subjectId = fromQt(subject_->text());
        // Only the lower end needs a limit, because the upper one is the largest int.
        r_.timeLapseMs = std::max(lapse_->value(), D::minTimeLapseMs);
        r_.saveFits = saveFits_->isChecked();
        r_.colourImages = colour_->isChecked();
        r_.displayDuringCapture = display_->isChecked();
        r_.autoAddAligned = addAligned_->isChecked();
        r_.autoAddFixed = addFixed_->isChecked();
        r_.focusAid = focus_->isChecked();
        r_.saveAvi = saveAvi_->isChecked();
        r_.rawColour = raw_->isChecked();
        // checkedId() is -1 with no button checked; it becomes 0, the first mode.
        r_.autoContrastMode =
            static_cast<common::AutoContrastMode>(std::max(0, contrastModes_->checkedId()));
        r_.blackPercent = black_->value();
        r_.whitePercent = white_->value();
    }

  private:
    // Copies the record into the controls, the reverse of read(). The image directory is only
    // shown here and never read back, because it changes through its button alone.
    void show() {
        frames_->setValue(r_.framesPerImage);
        total_->setValue(r_.totalImages);
        subject_->setText(toQt(r_.subjectId));
        lapse_->setValue(r_.timeLapseMs);
        directory_->setText(toQt(r_.imageDirectory));
        saveFits_->setChecked(r_.saveFits);
        colour_->setChecked(r_.colourImages);
        display_->setChecked(r_.displayDuringCapture);
        addAligned_->setChecked(r_.autoAddAligned);
        addFixed_->setChecked(r_.autoAddFixed);
        focus_->setChecked(r_.focusAid);
        saveAvi_->setChecked(r_.saveAvi);
        raw_->setChecked(r_.rawColour);
        // A mode without a button gives null here, and the selection then stays as it is.
        if (auto* button = contrastModes_->button(static_cast<int>(r_.autoContrastMode)))
            button->setChecked(true);
        black_->setValue(r_.blackPercent);
        white_->setValue(r_.whitePercent);
    }

    CaptureSetupDialog& r_;
    host::Prompts& prompts_;
    QSpinBox* frames_;
    QSpinBox* total_;
    QLineEdit* subject_;
    QSpinBox* lapse_;
    QLabel* directory_;
    QCheckBox *saveFits_, *colour_, *display_, *addAligned_, *addFixed_, *focus_, *saveAvi_, *raw_;
    QButtonGroup* contrastModes_;
    QDoubleSpinBox* black_;
    QDoubleSpinBox* white_;
};

// Edits land in the record itself, whether through the buttons or the final read, so after Cancel
// it may differ from what was passed in. Callers have to go by the returned value to know whether
// the setup was confirmed.
bool showCaptureSetup(CaptureSetupDialog& record, QWidget* parent, host::Prompts& prompts) {
    FormDialog dialog(record.caption(), parent);
    CaptureSetupWidgets widgets(record, dialog, prompts);
    // The answer is kept aside because the controls are read in both cases before returning.
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    // The summary log line shows the values as they stood, also after Cancel.
    widgets.read();
    return confirmed;
}

// ------------------------------------------------ Advanced capture mode ---

bool showAdvancedCapture(AdvancedCaptureDialog& record, QWidget* parent, host::Prompts&) {
    using D = AdvancedCaptureDialog;
    // The record is written only after OK; until then the controls alone hold the changes.
    FormDialog dialog(record.caption(), parent);
    auto* methods = new QButtonGroup(&dialog);
    // The loop index is both the button id and the numeric value of the capture method, which lets
    // the choice be cast back after OK.
    for (int i = 0; i < 3; ++i) {
        QRadioButton* button = dialog.addRadio(D::captureMethodLabels[i],
                                               qPrintable(QStringLiteral("method%1").arg(i)),
                                               static_cast<int>(record.captureMethod) == i);
        methods->addButton(button, i);
    }
    QLineEdit* masks[3];
    // Widest mask first, as the dialog has always shown them; every field
    // shows a whole 32-bit mask.
    for (int i = 2; i >= 0; --i) {
        // The fields are created from index 2 down to 0, but each is stored under its own index,
        // so masks[i] still belongs to colourMaskText[i].
        masks[i] =
            dialog.addLine(D::colourMaskLabels[i], qPrintable(QStringLiteral("mask%1").arg(i)),
                           record.colourMaskText[i], 32);
        masks[i]->setMinimumWidth(textFieldWidth(*masks[i], 32));
    }
    QCheckBox* debug = dialog.addCheck(D::debugWdmLabel, "debugWdmCapture", record.debugWdmCapture);
    auto* row = new QWidget(&dialog);
    auto* buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    QPushButton* defaults = addButton(buttons, D::defaultsButton, "defaults");
    buttons->addStretch();
    dialog.addWidget(row);
    // The defaults are worked out on a copy and put into the controls only, so Cancel after this
    // button still leaves the record unchanged. Capturing locals by reference is fine here because
    // the handler runs during exec(), while they exist.
    QObject::connect(defaults, &QPushButton::clicked, &dialog, [&] {
        D fresh = record;
        fresh.restoreDefaults();
        if (auto* button = methods->button(static_cast<int>(fresh.captureMethod)))
            button->setChecked(true);
        for (int i = 0; i < 3; ++i) masks[i]->setText(toQt(fresh.colourMaskText[i]));
    });
    if (dialog.exec() != QDialog::Accepted) return false;
    record.captureMethod = static_cast<common::CaptureMethod>(std::max(0, methods->checkedId()));
    // The mask texts are stored as typed; nothing is parsed or checked at this point.
    for (int i = 0; i < 3; ++i) record.colourMaskText[i] = fromQt(masks[i]->text());
    record.debugWdmCapture = debug->isChecked();
    return true;
}

// ------------------------------------------------------ Quick settings ---

class QuickSettingsWidgets {
  public:
    // Edits the record it is given, which is a working copy made by showQuickSettings. The
    // handlers follow one pattern: read the controls, let the record act, show the result. As in
    // the capture setup, the dialog owns the controls and must outlive this object's use of them.
    QuickSettingsWidgets(QuickSettingsDialog& record, FormDialog& dialog, host::Prompts& prompts)
        : r_(record), dialog_(dialog), prompts_(prompts) {
        using D = QuickSettingsDialog;
        // Large controls: this dialog is used with gloves at the telescope.
        QFont big = dialog.font();
        // A 10 point font becomes 13 points.
        big.setPointSizeF(big.pointSizeF() * 1.3);
        dialog.setFont(big);

        auto* imagesRow = new QWidget(&dialog);
        auto* row = new QHBoxLayout(imagesRow);
        row->setContentsMargins(0, 0, 0, 0);
        total_ = new QSpinBox(imagesRow);
        total_->setObjectName(QStringLiteral("totalImages"));
        // The spin box forces values into this range: a record with 2000 images shows 1200, and
        // the next read() stores 1200.
        total_->setRange(1, 1200);
        row->addWidget(total_, 1);
        QPushButton* imagesKeypad = addButton(row, D::keypadButton, "imagesKeypad");
        dialog.addRow(D::totalImagesLabel, imagesRow);

        longExposure_ = dialog.addCheck(D::longExposureLabel, "longExposure", false);
        // The exposure box and its keypad button share one widget, so that show() can hide or
        // reveal them together.
        exposureRow_ = new QWidget(&dialog);
        auto* exposureLayout = new QHBoxLayout(exposureRow_);
        exposureLayout->setContentsMargins(0, 0, 0, 0);
        exposure_ = new QDoubleSpinBox(exposureRow_);
        exposure_->setObjectName(QStringLiteral("exposureSeconds"));
        exposure_->setRange(0.0, 1e6);
        exposure_->setDecimals(3);
        exposureLayout->addWidget(exposure_, 1);
        QPushButton* exposureKeypad = addButton(exposureLayout, D::keypadButton, "exposureKeypad");
        dialog.addWidget(exposureRow_);

        saveFits_ = dialog.addCheck(D::saveFitsLabel, "saveFits", false);
        saveAvi_ = dialog.addCheck(D::saveAviLabel, "saveAvi", false);
        log_ = dialog.addCheck(D::logExposuresLabel, "logExposures", false);
        auto* startRow = new QWidget(&dialog);
        auto* startLayout = new QHBoxLayout(startRow);
        startLayout->setContentsMargins(0, 0, 0, 0);
        start_ = addButton(startLayout, D::startButton, "start");
        startLayout->addStretch();
        dialog.addWidget(startRow);

        // Hidden controls still take part in read() and show(). They carry the record's values
        // through unchanged, so a setting that is not offered is not lost.
        saveAvi_->setVisible(r_.saveAviShown);
        longExposure_->setVisible(r_.longExposurePossible);
        log_->setVisible(r_.longExposurePossible);
        start_->setVisible(r_.startShown);
        show();

        // The tick box decides whether the exposure row is visible. Reading first stores the new
        // state, from which show() then works out the row.
        QObject::connect(longExposure_, &QCheckBox::toggled, &dialog, [this](bool) {
            read();
            show();
        });
        // The keypad works on the record, so a number typed into the box has to be stored before
        // it opens and fetched again afterwards.
        QObject::connect(imagesKeypad, &QPushButton::clicked, &dialog, [this] {
            read();
            r_.openImagesKeypad(prompts_);
            show();
        });
        QObject::connect(exposureKeypad, &QPushButton::clicked, &dialog, [this] {
            read();
            r_.openExposureKeypad(prompts_);
            show();
        });
        // Uses clicked, which only a user's click sends, and not toggled, which setChecked() in
        // show() would also send. The final show() sets the box to whatever state the record ended
        // up with.
        QObject::connect(log_, &QCheckBox::clicked, &dialog, [this](bool on) {
            read();
            r_.setLogExposures(on, prompts_);
            show();
        });
        // The controls are read before pressStart(), so the start works with the values on screen.
        // Accepting then closes the dialog with the same result as OK.
        QObject::connect(start_, &QPushButton::clicked, &dialog, [this] {
            read();
            r_.pressStart();
            dialog_.accept();
        });
    }

    // Copies every control into the record, including hidden ones. It has to run before any action
    // of the record, and before show(), or typed values are lost.
    void read() {
        r_.totalImages = total_->value();
        r_.longExposure = longExposure_->isChecked();
        r_.exposureSeconds = exposure_->value();
        r_.saveFits = saveFits_->isChecked();
        r_.saveAvi = saveAvi_->isChecked();
        r_.logExposures = log_->isChecked();
    }

  private:
    void show() {
        // Without the blocker, changing this box below would send toggled and run read() halfway
        // through the update. The exposure box would still hold its old number then: after the
        // keypad changed 5 seconds to 30, read() could put the 5 back into the record.
        const QSignalBlocker block(longExposure_);
        total_->setValue(r_.totalImages);
        longExposure_->setChecked(r_.longExposure);
        exposure_->setValue(r_.exposureSeconds);
        exposureRow_->setVisible(r_.exposureShown());
        saveFits_->setChecked(r_.saveFits);
        saveAvi_->setChecked(r_.saveAvi);
        log_->setChecked(r_.logExposures);
    }

    QuickSettingsDialog& r_;
    FormDialog& dialog_;
    host::Prompts& prompts_;
    QSpinBox* total_;
    QCheckBox* longExposure_;
    QWidget* exposureRow_;
    QDoubleSpinBox* exposure_;
    QCheckBox* saveFits_;
    QCheckBox* saveAvi_;
    QCheckBox* log_;
    QPushButton* start_;
};

// The dialog works on a copy because its buttons change the record while it is open. The copy
// replaces the original only on acceptance, so Cancel also undoes what the keypads changed.
bool showQuickSettings(QuickSettingsDialog& record, QWidget* parent, host::Prompts& prompts) {
    QuickSettingsDialog working = record;
    FormDialog dialog(record.caption(), parent);
    QuickSettingsWidgets widgets(working, dialog, prompts);
    if (dialog.exec() != QDialog::Accepted) return false;
    // After Start the values were already read by its handler, and a second read would overwrite
    // anything pressStart() changed. After OK nothing has been read yet, so it happens here.
    if (!working.startPressed) widgets.read();
    record = working;
    return true;
}

// ------------------------------------------------------------- Keypad ---

bool showKeypad(KeypadDialog& record, QWidget* parent, host::Prompts&) {
    FormDialog dialog(record.caption(), parent);
    QFont big = dialog.font();
    // A 10 point font becomes 16 points, which enlarges the digits and the number display alike.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    dialog.setFont(big);
    QLabel* shown = dialog.addText(record.text);
    shown->setObjectName(QStringLiteral("text"));
    // Keeps the display one line high even while the text is empty.
    shown->setMinimumHeight(shown->fontMetrics().height() + 8);
    shown->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* pad = new QWidget(&dialog);
    auto* grid = new QGridLayout(pad);
    for (int digit = 0; digit <= 9; ++digit) {
        auto* button = new QPushButton(QString::number(digit), pad);
        button->setObjectName(QStringLiteral("digit%1").arg(digit));
        // Keeps Return from pressing a digit.
        button->setAutoDefault(false);
        button->setMinimumSize(56, 48);
        // Digits 1 to 9 fill three rows of three, and 0 sits in the middle below them. Digit 5 has
        // position 4, so row 1 and column 1; digit 0 has position 10, so row 3 and column 1.
        const int position = digit == 0 ? 10 : digit - 1;
        grid->addWidget(button, position / 3, digit == 0 ? 1 : position % 3);
        // The record decides what a digit does to the text, and the label merely shows the
        // outcome. The digit is captured by value, since the loop variable moves on before the
        // button is clicked.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&record, shown, digit] {
            record.press(digit);
            shown->setText(toQt(record.text));
        });
    }
    dialog.addWidget(pad);
    // Digits go straight into the record as they are pressed, so after Cancel it keeps them. The
    // caller must use the text only when this returns true.
    return dialog.exec() == QDialog::Accepted;
}

// --------------------------------------------------- RAW matrix setup ---

bool showRawMatrix(RawMatrixDialog& record, QWidget* parent, host::Prompts& prompts) {
    using D = RawMatrixDialog;
    // Load, swap and the Bayer buttons change the matrix while the dialog is open, so they work on
    // a copy that Cancel throws away.
    RawMatrixDialog working = record;
    FormDialog dialog(record.caption(), parent);
    auto* table = new QWidget(&dialog);
    auto* grid = new QGridLayout(table);
    QDoubleSpinBox* cells[3][5];
    // Row 0 of the grid holds the headings and column 0 the row labels, which shifts the cells by
    // one both ways: cells[2][4] sits in row 3, column 5.
    for (int col = 0; col < 5; ++col)
        grid->addWidget(new QLabel(toQt(D::columnHeadings[col]), table), 0, col + 1,
                        Qt::AlignCenter);
    for (int row = 0; row < 3; ++row) {
        grid->addWidget(new QLabel(toQt(D::rowLabels[row]), table), row + 1, 0);
        for (int col = 0; col < 5; ++col) {
            auto* cell = new QDoubleSpinBox(table);
            // The name joins row and column, so the cell in row 2, column 4 is "cell24".
            cell->setObjectName(QStringLiteral("cell%1%2").arg(row).arg(col));
            cell->setRange(-1e6, 1e6);
            // Six decimals, as a ".mix" file keeps them.
            cell->setDecimals(6);
            cells[row][col] = cell;
            grid->addWidget(cell, row + 1, col + 1);
        }
    }
    dialog.addWidget(table);
    auto show = [&] {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 5; ++col) cells[row][col]->setValue(working.cells[row][col]);
    };
    // The counterpart of show: takes the numbers on screen into the working copy. Numbers come
    // back rounded to the decimals the cells keep.
    auto read = [&] {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 5; ++col) working.cells[row][col] = cells[row][col]->value();
    };
    show();
    auto* buttonsRow = new QWidget(&dialog);
    auto* buttons = new QHBoxLayout(buttonsRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    // Adds a button whose action runs between read and show, so it sees typed cells and its result
    // appears at once. The action is copied into the handler because the parameter ends with this
    // call, while the other captures are locals that last until exec() has returned.
    auto bind = [&](std::string_view text, const char* name, auto action) {
        QPushButton* button = addButton(buttons, text, name);
        QObject::connect(button, &QPushButton::clicked, &dialog, [&, action] {
            read();
            action();
            show();
        });
    };
    // If no file is loaded, the show that follows simply puts back the numbers just read.
    bind(D::loadButton, "load", [&] { working.loadFromFile(prompts); });
    bind(D::saveButton, "save", [&] { working.saveToFile(prompts); });
    bind(D::swapRowsButton, "swapRows", [&] { working.swapRows(); });
    bind(D::swapColsButton, "swapCols", [&] { working.swapCols(); });
    dialog.addWidget(buttonsRow);
    auto* bayerRow = new QWidget(&dialog);
    auto* bayer = new QHBoxLayout(bayerRow);
    bayer->setContentsMargins(0, 0, 0, 0);
    for (std::string_view order : D::bayerOrders) {
        // The joined name is a temporary that lasts only for this call, which is enough because
        // addButton makes a QString of it.
        QPushButton* button = addButton(bayer, order, ("bayer" + std::string(order)).c_str());
        // The order is captured by value, as the loop variable changes with the next button.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&, order] {
            read();
            working.loadBayerMatrix(order, prompts);
            show();
        });
    }
    dialog.addWidget(bayerRow);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Picks up cells typed since the last button press, which the working copy does not have yet.
    read();
    record = working;
    return true;
}

// ------------------------------------------------- AVI file properties ---

bool showAviProperties(capture::AviFilePropertiesDialog& record, QWidget* parent, host::Prompts&) {
    using D = capture::AviFilePropertiesDialog;
    FormDialog dialog(record.caption(), parent);
    // The upper limit of 86400 seconds is one day.
    QSpinBox* duration =
        dialog.addInt(D::durationLabel, "durationSeconds", record.durationSeconds, 0, 86400);
    // The last argument keeps three decimals, enough for rates such as 29.970.
    QDoubleSpinBox* rate = dialog.addDouble(D::frameRateLabel, "frameRateHz", record.frameRateHz,
                                            D::minFrameRate, D::maxFrameRate, 3);
    if (dialog.exec() != QDialog::Accepted) return false;
    record.durationSeconds = duration->value();
    record.frameRateHz = rate->value();
    return true;
}

// ------------------------------------------------------- Record video ---

bool showVideoRecord(capture::VideoRecordDialog& record, QWidget* parent, host::Prompts&) {
    using D = capture::VideoRecordDialog;
    FormDialog dialog(record.caption(), parent);
    // A reference into the record, used for the start values and then written only after OK, so
    // Cancel changes nothing.
    capture::VideoRecordSettings& s = record.settings;
    // The order matters: the position in this array is the button id and the number stored as the
    // format, so SER is 0 and AVI is 1.
    const std::string_view formats[] = {D::serLabel, D::aviLabel};
    QButtonGroup* format = dialog.addChoices(D::formatTitle, "format", formats, s.format);
    QSpinBox* frames =
        dialog.addInt(D::frameLimitLabel, "frameLimit", s.frameLimit, 0, D::maxFrames);
    QSpinBox* seconds =
        dialog.addInt(D::secondsLimitLabel, "secondsLimit", s.secondsLimit, 0, D::maxSeconds);
    QLineEdit* folder = dialog.addLine(D::folderLabel, "folder", s.folder);
    QLineEdit* name = dialog.addLine(D::nameLabel, "namePattern", s.namePattern);
    if (dialog.exec() != QDialog::Accepted) return false;
    // With no button checked the id is -1, which becomes 0 and so selects SER.
    s.format = std::max(format->checkedId(), 0);
    s.frameLimit = frames->value();
    s.secondsLimit = seconds->value();
    s.folder = folder->text().toStdString();
    s.namePattern = name->text().toStdString();
    return true;
}

// --------------------------------------------------- Contrast setting ---

bool showContrast(app::ContrastDialog& record, QWidget* parent, host::Prompts&) {
    using D = app::ContrastDialog;
    FormDialog dialog(record.caption(), parent);
    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int, and the
    // minus sign is applied only afterwards.
    QSpinBox* black =
        dialog.addInt(D::blackLabel, "black", record.black, -2147483647 - 1, 2147483647);
    QSpinBox* white =
        dialog.addInt(D::whiteLabel, "white", record.white, -2147483647 - 1, 2147483647);
    // A button with the action role does not close the dialog by itself, so its handler below has
    // to accept.
    QPushButton* automatic =
        dialog.buttons()->addButton(toQt(D::autoLabel), QDialogButtonBox::ActionRole);
    automatic->setObjectName(QStringLiteral("auto"));
    // Typed levels go to the black field, and Return confirms them.
    automatic->setAutoDefault(false);
    dialog.buttons()->button(QDialogButtonBox::Ok)->setDefault(true);
    // With the old level selected, the first key typed replaces it.
    black->setFocus();
    black->selectAll();
    // Cleared first, because the record may still carry the choice from an earlier showing. After
    // OK or Cancel it therefore stays false.
    record.autoChosen = false;
    // Closes the dialog as accepted, so the function returns true just as for OK. The two levels
    // are copied as well, and the caller has to look at autoChosen to tell the cases apart.
    QObject::connect(automatic, &QPushButton::clicked, &dialog, [&] {
        record.autoChosen = true;
        dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted) return false;
    record.black = black->value();
    record.white = white->value();
    return true;
}

}  // namespace

// Links each record type to its show function, which is how the functions above, local to this
// file, become reachable. The keypad needs its own entry because quick settings opens it as a
// separate dialog through the prompts.
void registerCaptureDialogs(DialogRegistry& registry) {
    registry.add<CaptureSetupDialog>(showCaptureSetup);
    registry.add<AdvancedCaptureDialog>(showAdvancedCapture);
    registry.add<QuickSettingsDialog>(showQuickSettings);
    registry.add<KeypadDialog>(showKeypad);
    registry.add<RawMatrixDialog>(showRawMatrix);
    registry.add<capture::AviFilePropertiesDialog>(showAviProperties);
    registry.add<capture::VideoRecordDialog>(showVideoRecord);
    registry.add<app::ContrastDialog>(showContrast);
}

}  // namespace nj::qt
