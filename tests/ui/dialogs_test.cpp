// Dialog records through the registry of the Qt host: the dialog comes up
// preset from the record and writes the answers back on OK only.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "app/view/contrastdialog.h"
#include "app/view/fitsheaderdialog.h"
#include "calibration/darkdialogs.h"
#include "calibration/pixelfilterdialogs.h"
#include "capture/capturesetupadvanced.h"
#include "capture/capturesetupdialog.h"
#include "imagefiles/fits16.h"
#include "ports/cameraportdialog.h"
#include "ports/sac8dialog.h"
#include "sources/cameratype.h"
#include "uitestsupport.h"

namespace nj::test {
namespace {

// The tests that run a dialog fill a record, queue a handler with answerNextModal and then call
// host.runDialog, which returns only once the dialog has closed. The handler runs while the dialog
// is up: it reads the preset widgets, edits them and presses a button, passing what it saw out
// through captured locals. The expectations then compare those locals and the record with what OK
// or Cancel should leave behind. The handler has to be queued first, because nothing after
// runDialog executes while the dialog is open.
template <class T>
T* field(QWidget* dialog, const char* name) {
    T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Clicks the real button instead of calling accept(), so the dialog's own checks run and may keep
// it open, as the range test expects. The dialog must hold a QDialogButtonBox with an Ok button.
void pressOk(QWidget* dialog) {
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

void pressCancel(QWidget* dialog) {
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
}

class DialogTest : public testing::Test {
  protected:
    DialogTest() { uiApplication(); }
    qt::QtHost host{(std::filesystem::temp_directory_path() / "nightjar-dialogs.log").string()};
    // The destructor body runs before the members are destroyed, so host can still be asked for
    // its log path here.
    ~DialogTest() override { std::filesystem::remove(host.logPath()); }
};

TEST_F(DialogTest, ScaleDarkIsPresetAndWritesBackOnOk) {
    calibration::ScaleDarkDialog record;
    record.factor = 2.5;
    double shown = 0;
    QString caption;
    answerNextModal([&](QWidget* dialog) {
        caption = dialog->windowTitle();
        auto* factor = field<QLineEdit>(dialog, "factor");
        shown = factor->text().toDouble();
        // 2.5 and 0.75 both have exact binary forms, so the trip through text brings no rounding
        // into this test; the digits are tested separately below.
        factor->setText(QStringLiteral("0.75"));
        pressOk(dialog);
    });
    EXPECT_TRUE(host.runDialog(record));
    EXPECT_EQ(caption, QStringLiteral("Scale darkframe"));
    EXPECT_DOUBLE_EQ(shown, 2.5);
    EXPECT_DOUBLE_EQ(record.factor, 0.75);
}

// Finds a radio button by its visible text, for dialogs where the test does not go by object name.
// The match is exact. A miss records a failure without ending the test and returns null, so
// callers check the pointer before using it.
QRadioButton* radio(QWidget* dialog, const char* text) {
    for (QRadioButton* button : dialog->findChildren<QRadioButton*>())
        if (button->text() == QString::fromLatin1(text)) return button;
    ADD_FAILURE() << "no radio button " << text;
    return nullptr;
}

TEST_F(DialogTest, ColdPixelOptionsArePresetAndWrittenBackOnOk) {
    calibration::ColdPixelDialog record;
    record.detectRange = 1;
    record.replaceWith = 1;
    record.threshold = 0.1;
    QString caption;
    std::vector<bool> preset;
    answerNextModal([&](QWidget* dialog) {
        caption = dialog->windowTitle();
        // Reads both groups in one go: the first two texts belong to detectRange, the last three
        // to replaceWith. With both fields at 1 the second button of each group is checked, which
        // gives false, true, false, true, false.
        for (const char* text : {"+/-1 pixel", "+/-2 pixel", "Mean", "Median", "Peak"})
            if (QRadioButton* button = radio(dialog, text)) preset.push_back(button->isChecked());
        // Moves each group to another index, so that the old value cannot pass for the new one:
        // the first range button is 0 and Peak, third in its group, is 2.
        if (QRadioButton* button = radio(dialog, "+/-1 pixel")) button->setChecked(true);
        if (QRadioButton* button = radio(dialog, "Peak")) button->setChecked(true);
        field<QLineEdit>(dialog, "threshold")->setText(QStringLiteral("0.25"));
        pressOk(dialog);
    });
    EXPECT_TRUE(host.runDialog(record));
    EXPECT_EQ(caption, QStringLiteral("Cold pixel replacement"));
    EXPECT_EQ(preset, (std::vector<bool>{false, true, false, true, false}));
    EXPECT_EQ(record.detectRange, 0);
    EXPECT_EQ(record.replaceWith, 2);
    EXPECT_DOUBLE_EQ(record.threshold, 0.25);
}

TEST_F(DialogTest, ScaleFactorKeepsEveryDigitOfADouble) {
    calibration::ScaleDarkDialog record;
    record.factor = 0.123456789012345678;
    // One third has no finite decimal form, so a field that cut the typed digits would return a
    // different double.
    const double typed = 1.0 / 3.0;
    double shown = 0;
    answerNextModal([&](QWidget* dialog) {
        auto* factor = field<QLineEdit>(dialog, "factor");
        shown = factor->text().toDouble();
        // 17 significant digits are enough to bring any double back unchanged from text.
        factor->setText(QString::number(typed, 'g', 17));
        pressOk(dialog);
    });
    EXPECT_TRUE(host.runDialog(record));
    // Compares exactly on purpose. EXPECT_DOUBLE_EQ allows a few units in the last place and would
    // hide a lost digit.
    EXPECT_EQ(shown, 0.123456789012345678);
    EXPECT_EQ(record.factor, typed);
}

TEST_F(DialogTest, OutOfRangeNumbersGetTheRangeMessageAndTheDialogStays) {
    struct Case {
        const char* text;
        QString message;
    };
    // The nearest integers outside the range on either side: 9001 is one above the upper limit and
    // 0 is one below the lower.
    const Case cases[] = {
        {"9001", QStringLiteral("Please enter an integer between 1 and 9000.")},
        {"0", QStringLiteral("Please enter an integer between 1 and 9000.")},
    };
    for (const Case& c : cases) {
        capture::CaptureSetupDialog record;
        record.framesPerImage = 4;
        QString message;
        bool stayedOpen = false;
        answerNextModal([&](QWidget* dialog) {
            auto* frames = field<QSpinBox>(dialog, "framesPerImage");
            // Selects the preset 4 so that the typed keys replace it instead of being added to it.
            frames->selectAll();
            QTest::keyClicks(frames, QString::fromLatin1(c.text));
            EXPECT_EQ(frames->text(), QString::fromLatin1(c.text));  // typed as it is
            // Queued before OK is pressed, because that click opens the message box and does not
            // return until the box is closed.
            answerNextModal([&](QWidget* box) {
                message = qobject_cast<QMessageBox*>(box)->text();
                qobject_cast<QMessageBox*>(box)->accept();
            });
            pressOk(dialog);
            // Read after the message box has gone, so it tells whether the rejected OK left the
            // dialog itself open.
            stayedOpen = dialog->isVisible();
            // The upper limit itself is valid. This second OK therefore closes the dialog and lets
            // runDialog return.
            frames->setValue(9000);
            pressOk(dialog);
        });
        EXPECT_TRUE(host.runDialog(record)) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
        EXPECT_TRUE(stayedOpen) << c.text;
        EXPECT_EQ(record.framesPerImage, 9000);
    }
}

TEST_F(DialogTest, ColourMaskFieldsShowAWhole32BitMask) {
    capture::AdvancedCaptureDialog record;
    record.restoreDefaults();
    std::vector<std::pair<int, int>> widths;  // (field width, text width)
    answerNextModal([&](QWidget* dialog) {
        for (const char* name : {"mask0", "mask1", "mask2"}) {
            auto* mask = field<QLineEdit>(dialog, name);
            mask->setText(QStringLiteral("00000000rrrrrrrrggggggggbbbbbbbb"));
            // Measured while the dialog is up, since the field's width comes from its layout. The
            // text is a full mask of 32 characters, eight each of 0, r, g and b.
            widths.emplace_back(mask->width(), mask->fontMetrics().horizontalAdvance(mask->text()));
        }
        pressCancel(dialog);
    });
    host.runDialog(record);
    // Without this check the loop below would pass over an empty list if the handler had not run.
    ASSERT_EQ(widths.size(), 3u);
    for (const auto& [field, text] : widths) EXPECT_GT(field, text);
}

TEST_F(DialogTest, CancelLeavesTheRecordAlone) {
    calibration::DarkOffsetDialog record;
    record.offset = 12;
    answerNextModal([&](QWidget* dialog) {
        // Changes the widget before cancelling; a dialog that wrote its fields back as they were
        // edited would leave -40 in the record.
        field<QSpinBox>(dialog, "offset")->setValue(-40);
        pressCancel(dialog);
    });
    EXPECT_FALSE(host.runDialog(record));
    EXPECT_EQ(record.offset, 12);
}

TEST_F(DialogTest, FitsHeaderKeywordsAreCutToEightCharacters) {
    app::FitsHeaderDialog record;
    // The record counts its cards from 0 and the widgets from 1, so cards[0] shows up in value1,
    // and keyword2 and value2 come back in cards[1].
    record.cards[0] = {"OBSERVER", "Jo"};
    QString shownValue;
    answerNextModal([&](QWidget* dialog) {
        shownValue = field<QLineEdit>(dialog, "value1")->text();
        // Ten characters, of which the first eight return as TELESCOP. The value typed next is
        // also ten characters long and has to come back whole.
        field<QLineEdit>(dialog, "keyword2")->setText(QStringLiteral("TELESCOPEX"));
        field<QLineEdit>(dialog, "value2")->setText(QStringLiteral("8 inch SCT"));
        pressOk(dialog);
    });
    ASSERT_TRUE(host.runDialog(record));
    EXPECT_EQ(shownValue, QStringLiteral("Jo"));
    EXPECT_EQ(record.cards[1].keyword, "TELESCOP");
    EXPECT_EQ(record.cards[1].value, "8 inch SCT");
}

TEST_F(DialogTest, SaturateOrScaleTakesTheChoiceAndFactor) {
    imagefiles::SaturateOrScaleDialog record;
    record.scaleFactor = 0.5;
    answerNextModal([&](QWidget* dialog) {
        field<QRadioButton>(dialog, "scale")->click();
        field<QDoubleSpinBox>(dialog, "scaleFactor")->setValue(0.25);
        pressOk(dialog);
    });
    ASSERT_TRUE(host.runDialog(record));
    EXPECT_TRUE(record.scaleSelected);
    EXPECT_DOUBLE_EQ(record.scaleFactor, 0.25);
}

// The port buttons convert the pattern texts as the record's rules say.
TEST_F(DialogTest, CameraPortButtonsFollowTheRecordsRules) {
    ports::CameraControlPortDialog record;
    record.restoreScParallelDefaults();
    QString serialHeading;
    QString serialPost;
    answerNextModal([&](QWidget* dialog) {
        field<QRadioButton>(dialog, "COM2")->click();
        // Read straight after the click and before OK, so the heading and the pattern must change
        // as soon as the port is chosen. The serial pattern has two digits, for the pins RTS and
        // DTR.
        serialHeading = field<QLabel>(dialog, "heading")->text();
        serialPost = field<QLineEdit>(dialog, "post")->text();
        field<QSpinBox>(dialog, "finaleMs")->setValue(25);
        pressOk(dialog);
    });
    ASSERT_TRUE(host.runDialog(record));
    EXPECT_EQ(serialHeading, QStringLiteral("Serial port pins RTS DTR"));
    EXPECT_EQ(serialPost, QStringLiteral("11"));
    // The COM buttons are numbered in a row, so COM2 is one after com1Button.
    EXPECT_EQ(record.portButton, ports::com1Button + 1);
    EXPECT_EQ(record.post, "11");
    EXPECT_EQ(record.finaleMs, 25);
}

TEST_F(DialogTest, CameraPortCancelKeepsTheRecordEvenAfterDefaults) {
    ports::CameraControlPortDialog record;
    record.restoreScParallelDefaults();
    answerNextModal([&](QWidget* dialog) {
        // The defaults button changes only what the dialog shows. After Cancel the record must
        // still hold the parallel port and its eight-digit pattern.
        for (auto* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Restore SC mod serial defaults")) button->click();
        pressCancel(dialog);
    });
    EXPECT_FALSE(host.runDialog(record));
    EXPECT_EQ(record.portButton, ports::lpt1Button);
    EXPECT_EQ(record.quiescent, "00000111");
}

// "Advanced setting" runs the window title dialog; OK takes the title with
// the ticked options.
TEST_F(DialogTest, Sac8AdvancedSettingEditsTheWindowTitle) {
    ports::Sac8CameraDialog record;
    record.portButton = ports::lpt3Button;
    record.windowTitle = "Old";
    QString shownTitle;
    answerNextModal([&](QWidget* dialog) {
        // Queued from inside the outer handler, because the title dialog opens only when
        // "advanced" is clicked below. That click returns once the inner dialog has closed, and
        // the outer handler goes on with the remaining options.
        answerNextModal([&](QWidget* titleDialog) {
            auto* title = field<QLineEdit>(titleDialog, "title");
            shownTitle = title->text();
            title->setText(QStringLiteral("New"));
            pressOk(titleDialog);
        });
        field<QPushButton>(dialog, "advanced")->click();
        // A click toggles the box, so the expected true depends on the record starting without
        // high resolution.
        field<QCheckBox>(dialog, "highResolution")->click();
        pressOk(dialog);
    });
    ASSERT_TRUE(host.runDialog(record));
    EXPECT_EQ(shownTitle, QStringLiteral("Old"));
    EXPECT_EQ(record.windowTitle, "New");
    EXPECT_TRUE(record.highResolution);
    EXPECT_EQ(record.portButton, ports::lpt3Button);
}

TEST_F(DialogTest, ContrastAutoClosesLikeOk) {
    app::ContrastDialog record;
    record.black = 100;
    record.white = 356;
    int shownBlack = 0;
    answerNextModal([&](QWidget* dialog) {
        shownBlack = field<QSpinBox>(dialog, "black")->value();
        // No OK is pressed here: the button has to close the dialog by itself with an accepting
        // result, and autoChosen tells this way out from a plain OK.
        field<QPushButton>(dialog, "auto")->click();
    });
    EXPECT_TRUE(host.runDialog(record));
    EXPECT_EQ(shownBlack, 100);
    EXPECT_TRUE(record.autoChosen);
}

TEST_F(DialogTest, CameraTypeTakesTheChosenRadio) {
    sources::CameraTypeDialog record;
    answerNextModal([&](QWidget* dialog) {
        field<QRadioButton>(dialog, "type4")->click();
        pressOk(dialog);
    });
    ASSERT_TRUE(host.runDialog(record));
    EXPECT_EQ(record.cameraType, sources::cameraTypeSac8);
}

TEST_F(DialogTest, SkyreelSetupKeepsTheTypedValuesAlsoOnCancel) {
    capture::CaptureSetupDialog record;
    record.framesPerImage = 4;
    int shownFrames = 0;
    answerNextModal([&](QWidget* dialog) {
        auto* frames = field<QSpinBox>(dialog, "framesPerImage");
        shownFrames = frames->value();
        // Shows that the limit is applied when the values are read back: 20000 ends up as 9000 in
        // the record, with no range message to answer because Cancel is pressed.
        frames->setValue(20000);  // beyond the range: read after Cancel as 9000
        field<QLineEdit>(dialog, "subjectId")->setText(QStringLiteral("M42-"));
        pressCancel(dialog);
    });
    // The result is still false, so callers see a cancel even though the record has changed. This
    // differs from the dark offset dialog, where Cancel leaves the record as it was.
    EXPECT_FALSE(host.runDialog(record));
    EXPECT_EQ(shownFrames, 4);
    EXPECT_EQ(record.framesPerImage, capture::CaptureSetupDialog::maxFramesPerImage);
    EXPECT_EQ(record.subjectId, "M42-");
}

// Every dialog record of the program has its Qt dialog.
TEST_F(DialogTest, EveryDialogRecordIsRegistered) {
    // The list is written by hand, so a new record type is covered only once it gets its own line
    // here.
    const qt::DialogRegistry& registry = host.dialogs();
    EXPECT_TRUE(registry.knows(imagefiles::SaturateOrScaleDialog{}));
    EXPECT_TRUE(registry.knows(app::FitsHeaderDialog{}));
    EXPECT_TRUE(registry.knows(calibration::ScaleDarkDialog{}));
    EXPECT_TRUE(registry.knows(calibration::DarkOffsetDialog{}));
    EXPECT_TRUE(registry.knows(calibration::ColdPixelDialog{}));
    EXPECT_TRUE(registry.knows(ports::LogExposureDialog{}));
    EXPECT_TRUE(registry.knows(ports::CameraControlPortDialog{}));
    EXPECT_TRUE(registry.knows(ports::ParallelPortInitDialog{}));
    EXPECT_TRUE(registry.knows(ports::Sac8CameraDialog{}));
    EXPECT_TRUE(registry.knows(ports::TwainWindowTitleDialog{}));
    EXPECT_TRUE(registry.knows(app::ContrastDialog{}));
    EXPECT_TRUE(registry.knows(sources::CameraTypeDialog{}));
    EXPECT_TRUE(registry.knows(capture::CaptureSetupDialog{}));
}

}  // namespace
}  // namespace nj::test
