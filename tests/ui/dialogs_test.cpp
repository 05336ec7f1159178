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
#include "app/view/dialogrecords.h"
#include "app/view/fitsheaderdialog.h"
#include "calibration/darkdialogs.h"
#include "calibration/pixelfilterdialogs.h"
#include "capture/capturesetupadvanced.h"
#include "capture/capturesetupdialog.h"
#include "capture/rawmatrixdialog.h"
#include "imagefiles/fits16.h"
#include "ports/cameraportdialog.h"
#include "ports/sac8dialog.h"
#include "sources/cameratype.h"
#include "stacking/stackingdialogs.h"
#include "uitestsupport.h"

namespace nj::test {
namespace {

// Gives each test a host of its own, so a test only fills a record, prepares the answer and calls
// runDialog.
class DialogTest : public testing::Test {
  protected:
    DialogTest() { uiApplication(); }
    qt::QtHost host{(std::filesystem::temp_directory_path() / "nightjar-dialogs.log").string()};
    // This body runs before the host member is destroyed, so the log path can still be asked for.
    // Removing a log that does not exist is no error.
    ~DialogTest() override { std::filesystem::remove(host.logPath()); }
};

// The handler runs while runDialog is still waiting, so it copies what the dialog shows into
// locals that are checked after the return. The factor typed differs from the preset, which tells
// a written answer from an untouched record.
TEST_F(DialogTest, ScaleDarkIsPresetAndWritesBackOnOk) {
    calibration::ScaleDarkDialog record;
    record.factor = 2.5;
    double shown = 0;
    QString caption;
    answerNextModal([&](QWidget* dialog) {
        caption = dialog->windowTitle();
        auto* factor = field<QLineEdit>(dialog, "factor");
        shown = factor->text().toDouble();
        factor->setText(QStringLiteral("0.75"));
        pressOk(dialog);
    });
    EXPECT_TRUE(host.runDialog(record));
    EXPECT_EQ(caption, QStringLiteral("Scale darkframe"));
    EXPECT_DOUBLE_EQ(shown, 2.5);
    EXPECT_DOUBLE_EQ(record.factor, 0.75);
}

// Finds a radio button by its exact label instead of its object name. A missing label is recorded
// as a failure that does not stop the test, and the result is then null.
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
        // The labels list two separate groups in order, two ranges and then three replacements.
        // Index 1 in each group gives false, true and false, true, false. A missing button adds no
        // entry, so the comparison below fails as well.
        for (const char* text : {"+/-1 pixel", "+/-2 pixel", "Mean", "Median", "Peak"})
            if (QRadioButton* button = radio(dialog, text)) preset.push_back(button->isChecked());
        // These choices stand for index 0 of the ranges and index 2 of the replacements, the
        // numbers expected in the record afterwards.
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

// Seventeen significant digits are enough to bring any double back unchanged, so both directions
// are compared with EXPECT_EQ. EXPECT_DOUBLE_EQ would let through a difference of a few units in
// the last place, which is the loss this test looks for.
TEST_F(DialogTest, ScaleFactorKeepsEveryDigitOfADouble) {
    calibration::ScaleDarkDialog record;
    record.factor = 0.123456789012345678;
    const double typed = 1.0 / 3.0;
    double shown = 0;
    answerNextModal([&](QWidget* dialog) {
        auto* factor = field<QLineEdit>(dialog, "factor");
        shown = factor->text().toDouble();
        factor->setText(QString::number(typed, 'g', 17));
        pressOk(dialog);
    });
    EXPECT_TRUE(host.runDialog(record));
    EXPECT_EQ(shown, 0.123456789012345678);
    EXPECT_EQ(record.factor, typed);
}

// Both cases lie one step outside the range 1 to 9000. Confirming such a number brings up a
// message box over the dialog; once that is accepted, the dialog must still be there for a
// correction.
TEST_F(DialogTest, OutOfRangeNumbersGetTheRangeMessageAndTheDialogStays) {
    struct Case {
        const char* text;
        QString message;
    };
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
            // With the old text selected, the typed digits replace the preset 4 instead of being
            // added to it. Key presses are used because they go through the field's own input
            // checking, which setValue would bypass.
            frames->selectAll();
            QTest::keyClicks(frames, QString::fromLatin1(c.text));
            EXPECT_EQ(frames->text(), QString::fromLatin1(c.text));  // typed as it is
            // The message box opens inside pressOk, so its answer has to be prepared before OK is
            // pressed.
            answerNextModal([&](QWidget* box) {
                message = qobject_cast<QMessageBox*>(box)->text();
                qobject_cast<QMessageBox*>(box)->accept();
            });
            pressOk(dialog);
            stayedOpen = dialog->isVisible();
            // The highest permitted number is now entered and confirmed, which closes the dialog
            // and lets runDialog return true.
            frames->setValue(9000);
            pressOk(dialog);
        });
        EXPECT_TRUE(host.runDialog(record)) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
        EXPECT_TRUE(stayedOpen) << c.text;
        EXPECT_EQ(record.framesPerImage, 9000);
    }
}

// Compares real pixel widths: the text as measured in the field's own font must be narrower than
// the field. The widths are taken while the dialog is open, and it is then cancelled because no
// answer matters here.
TEST_F(DialogTest, ColourMaskFieldsShowAWhole32BitMask) {
    capture::AdvancedCaptureDialog record;
    record.restoreDefaults();
    std::vector<std::pair<int, int>> widths;  // (field width, text width)
    answerNextModal([&](QWidget* dialog) {
        for (const char* name : {"mask0", "mask1", "mask2"}) {
            auto* mask = field<QLineEdit>(dialog, name);
            mask->setText(QStringLiteral("00000000rrrrrrrrggggggggbbbbbbbb"));
            widths.emplace_back(mask->width(), mask->fontMetrics().horizontalAdvance(mask->text()));
        }
        pressCancel(dialog);
    });
    host.runDialog(record);
    // Without this count an empty list would pass the loop below with nothing compared.
    ASSERT_EQ(widths.size(), 3u);
    for (const auto& [field, text] : widths) EXPECT_GT(field, text);
}

// The new offset is entered before Cancel, so the unchanged 12 shows that the edit was dropped and
// not that nothing was edited.
TEST_F(DialogTest, CancelLeavesTheRecordAlone) {
    calibration::DarkOffsetDialog record;
    record.offset = 12;
    answerNextModal([&](QWidget* dialog) {
        field<QSpinBox>(dialog, "offset")->setValue(-40);
        pressCancel(dialog);
    });
    EXPECT_FALSE(host.runDialog(record));
    EXPECT_EQ(record.offset, 12);
}

// Field names count from 1 and the cards from 0, so value1 shows cards[0] and keyword2 fills
// cards[1]. The ten letters of TELESCOPEX are cut to TELESCOP, while the value, also ten
// characters long, is kept whole.
TEST_F(DialogTest, FitsHeaderKeywordsAreCutToEightCharacters) {
    app::FitsHeaderDialog record;
    record.cards[0] = {"OBSERVER", "Jo"};
    QString shownValue;
    answerNextModal([&](QWidget* dialog) {
        shownValue = field<QLineEdit>(dialog, "value1")->text();
        field<QLineEdit>(dialog, "keyword2")->setText(QStringLiteral("TELESCOPEX"));
        field<QLineEdit>(dialog, "value2")->setText(QStringLiteral("8 inch SCT"));
        pressOk(dialog);
    });
    ASSERT_TRUE(host.runDialog(record));
    EXPECT_EQ(shownValue, QStringLiteral("Jo"));
    EXPECT_EQ(record.cards[1].keyword, "TELESCOP");
    EXPECT_EQ(record.cards[1].value, "8 inch SCT");
}

// The preset factor 0.5 differs from the 0.25 entered, so a record that was never written back
// cannot pass.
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
    // Starts from the parallel port defaults and changes to a serial port, which must rewrite the
    // pattern texts for the two pins named in the heading: post becomes 11, one digit for each
    // pin.
    ports::CameraControlPortDialog record;
    record.restoreScParallelDefaults();
    QString serialHeading;
    QString serialPost;
    answerNextModal([&](QWidget* dialog) {
        field<QRadioButton>(dialog, "COM2")->click();
        // Heading and pattern are read before OK, so the conversion has to happen at the click on
        // the port button and not when the answers are taken.
        serialHeading = field<QLabel>(dialog, "heading")->text();
        serialPost = field<QLineEdit>(dialog, "post")->text();
        field<QSpinBox>(dialog, "finaleMs")->setValue(25);
        pressOk(dialog);
    });
    ASSERT_TRUE(host.runDialog(record));
    EXPECT_EQ(serialHeading, QStringLiteral("Serial port pins RTS DTR"));
    EXPECT_EQ(serialPost, QStringLiteral("11"));
    // The record numbers the serial ports consecutively, so COM2 is one above the first.
    EXPECT_EQ(record.portButton, ports::com1Button + 1);
    EXPECT_EQ(record.post, "11");
    EXPECT_EQ(record.finaleMs, 25);
}

// Restoring the serial defaults changes only what the dialog shows. After Cancel the record still
// holds the parallel port and its eight-digit resting pattern.
TEST_F(DialogTest, CameraPortCancelKeepsTheRecordEvenAfterDefaults) {
    ports::CameraControlPortDialog record;
    record.restoreScParallelDefaults();
    answerNextModal([&](QWidget* dialog) {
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
    // The title dialog runs inside the click on the advanced button, so its answer is prepared
    // first and the click returns only when it has closed. The port is not touched in either
    // dialog and must come through unchanged.
    ports::Sac8CameraDialog record;
    record.portButton = ports::lpt3Button;
    record.windowTitle = "Old";
    QString shownTitle;
    answerNextModal([&](QWidget* dialog) {
        answerNextModal([&](QWidget* titleDialog) {
            auto* title = field<QLineEdit>(titleDialog, "title");
            shownTitle = title->text();
            title->setText(QStringLiteral("New"));
            pressOk(titleDialog);
        });
        field<QPushButton>(dialog, "advanced")->click();
        field<QCheckBox>(dialog, "highResolution")->click();
        pressOk(dialog);
    });
    ASSERT_TRUE(host.runDialog(record));
    EXPECT_EQ(shownTitle, QStringLiteral("Old"));
    EXPECT_EQ(record.windowTitle, "New");
    EXPECT_TRUE(record.highResolution);
    EXPECT_EQ(record.portButton, ports::lpt3Button);
}

// The handler never presses OK: the click on the auto button must close the dialog by itself, or
// runDialog would not return. Its result is true, as for OK, and autoChosen tells the two apart.
TEST_F(DialogTest, ContrastAutoClosesLikeOk) {
    app::ContrastDialog record;
    record.black = 100;
    record.white = 356;
    int shownBlack = 0;
    answerNextModal([&](QWidget* dialog) {
        shownBlack = field<QSpinBox>(dialog, "black")->value();
        field<QPushButton>(dialog, "auto")->click();
    });
    EXPECT_TRUE(host.runDialog(record));
    EXPECT_EQ(shownBlack, 100);
    EXPECT_TRUE(record.autoChosen);
}

// The levels can be typed at once, and Return takes them (not "Auto").
TEST_F(DialogTest, ContrastLevelsAreTypedIntoTheBlackFieldAndReturnConfirms) {
    // Types into whichever widget has the focus instead of looking the field up, so the test also
    // covers where the focus starts. Ending with 42 shows that the digits replaced the preset 100
    // and were not added to it.
    app::ContrastDialog record;
    record.black = 100;
    record.white = 356;
    QString focused;
    answerNextModal([&](QWidget* dialog) {
        QWidget* focus = dialog->focusWidget();
        focused = focus ? focus->objectName() : QString();
        // With no focused widget there is nothing to type into, so the dialog is rejected. That
        // lets runDialog return and the checks below report the failure.
        if (!focus) return qobject_cast<QDialog*>(dialog)->reject();
        QTest::keyClicks(focus, QStringLiteral("42"));
        QTest::keyClick(focus, Qt::Key_Return);
    });
    EXPECT_TRUE(host.runDialog(record));
    EXPECT_EQ(focused, QStringLiteral("black"));
    EXPECT_FALSE(record.autoChosen);
    EXPECT_EQ(record.black, 42);
    EXPECT_EQ(record.white, 356);
}

// Ties the button named type4 to the constant for that camera, so renumbering one without the
// other fails here.
TEST_F(DialogTest, CameraTypeTakesTheChosenRadio) {
    sources::CameraTypeDialog record;
    answerNextModal([&](QWidget* dialog) {
        field<QRadioButton>(dialog, "type4")->click();
        pressOk(dialog);
    });
    ASSERT_TRUE(host.runDialog(record));
    EXPECT_EQ(record.cameraType, sources::cameraTypeSac8);
}

// This record is written back on Cancel too, unlike the dark offset above; only the return value
// tells that the user did not confirm. The number beyond the range is lowered to the maximum,
// 20000 to 9000, where OK would have refused it with a message.
TEST_F(DialogTest, SkyreelSetupKeepsTheTypedValuesAlsoOnCancel) {
    capture::CaptureSetupDialog record;
    record.framesPerImage = 4;
    int shownFrames = 0;
    answerNextModal([&](QWidget* dialog) {
        auto* frames = field<QSpinBox>(dialog, "framesPerImage");
        shownFrames = frames->value();
        frames->setValue(20000);  // beyond the range: read after Cancel as 9000
        field<QLineEdit>(dialog, "subjectId")->setText(QStringLiteral("M42-"));
        pressCancel(dialog);
    });
    EXPECT_FALSE(host.runDialog(record));
    EXPECT_EQ(shownFrames, 4);
    EXPECT_EQ(record.framesPerImage, capture::CaptureSetupDialog::maxFramesPerImage);
    EXPECT_EQ(record.subjectId, "M42-");
}

// A record of each type as the core makes one; the pad's record needs its pad.
template <class T>
struct SampleRecord {
    // The host is ignored here; it is taken so that every record type can be built by the same
    // call, including those that need it.
    explicit SampleRecord(host::Host&) {}
    T record;
};

template <>
struct SampleRecord<guiding::ScopePadDialog> {
    explicit SampleRecord(host::Host& host) : pad(host, {}, {}) {}
    // The pad must stay declared before the record, which is built from it: members are
    // initialised in the order of their declaration.
    guiding::ScopePad pad;
    guiding::ScopePadDialog record{pad};
};

// The source choice comes up only when there is a source to choose.
template <>
struct SampleRecord<sources::TwainSourceDialog> {
    explicit SampleRecord(host::Host&) {
        // One made-up device is enough for the dialog to come up.
        record.devices.push_back({"test:0", "Noname frontend-tester"});
    }
    sources::TwainSourceDialog record;
};

// Every record of the program's list has its Qt dialog, which comes up
// with the record's caption and reports Cancel as not confirmed.
TEST_F(DialogTest, EveryListedDialogRecordHasAQtDialogThatOpens) {
    EXPECT_EQ(host.dialogs().unregistered(), std::vector<std::string>{});
    // The lambda is called once for each type in the list, with T given as a template argument.
    // The ASSERT inside it leaves only the current call, so one type without a dialog does not
    // keep the others from being tested, and the trace names the type that failed.
    app::DialogRecords::forEach([&]<class T>() {
        const std::string name = qt::recordTypeName(typeid(T));
        SCOPED_TRACE(name);
        ASSERT_TRUE(host.dialogs().knows(typeid(T)));
        SampleRecord<T> sample(host);
        T& record = sample.record;
        QString caption;
        // Starts as false so that a dialog which never comes up fails the check below.
        bool visible = false;
        answerNextModal([&](QWidget* dialog) {
            caption = dialog->windowTitle();
            visible = dialog->isVisible();
            // Rejecting the dialog directly works for every type, whatever its buttons are called.
            qobject_cast<QDialog*>(dialog)->reject();
        });
        EXPECT_FALSE(host.runDialog(record));
        EXPECT_TRUE(visible);
        EXPECT_EQ(caption.toStdString(), record.caption());
    });
}

QPushButton* button(QWidget* dialog, const char* name) {
    return field<QPushButton>(dialog, name);
}

// Only searchX and the cursor are set beforehand; the other numbers shown, 5, 50 and 50, are the
// record's own defaults. Each field then gets a different value, so two fields mixed up in the
// write-back would be noticed.
TEST_F(DialogTest, AlignmentOptionsArePresetAndWrittenBackOnOk) {
    stacking::AlignmentOptionsDialog record;
    record.searchX = 5;
    record.cursorType = stacking::cursorLunar;
    QString caption;
    std::vector<int> shown;
    answerNextModal([&](QWidget* dialog) {
        caption = dialog->windowTitle();
        for (const char* name : {"searchX", "searchY", "corrHalfWidth", "corrHalfHeight"})
            shown.push_back(field<QSpinBox>(dialog, name)->value());
        field<QSpinBox>(dialog, "searchX")->setValue(12);
        field<QSpinBox>(dialog, "searchY")->setValue(9);
        field<QSpinBox>(dialog, "corrHalfWidth")->setValue(80);
        field<QSpinBox>(dialog, "corrHalfHeight")->setValue(70);
        field<QCheckBox>(dialog, "refineManual")->setChecked(true);
        EXPECT_TRUE(radio(dialog, "lunar")->isChecked());
        radio(dialog, "stellar")->click();
        pressOk(dialog);
    });
    ASSERT_TRUE(host.runDialog(record));
    EXPECT_EQ(caption, QStringLiteral("Aignment parameters"));
    EXPECT_EQ(shown, (std::vector<int>{5, 5, 50, 50}));
    EXPECT_EQ(record.searchX, 12);
    EXPECT_EQ(record.searchY, 9);
    EXPECT_EQ(record.corrHalfWidth, 80);
    EXPECT_EQ(record.corrHalfHeight, 70);
    EXPECT_TRUE(record.refineManual);
    EXPECT_EQ(record.cursorType, stacking::cursorStellar);
    // Stays false because the dialog was closed with OK and not with the cursor button.
    EXPECT_FALSE(record.adjustCursor);
}

// The button shows only with "planetary" and closes the dialog as OK.
TEST_F(DialogTest, AdjustPlanetaryCursorFollowsTheRadioAndClosesAsOk) {
    // The button's visibility is noted at the start, after planetary and after lunar, giving
    // false, true, false. Planetary is then chosen again so that the button is back when it is
    // clicked.
    stacking::AlignmentOptionsDialog record;
    std::vector<bool> visible;
    answerNextModal([&](QWidget* dialog) {
        QPushButton* adjust = button(dialog, "adjustCursor");
        visible.push_back(adjust->isVisible());
        radio(dialog, "planetary")->click();
        visible.push_back(adjust->isVisible());
        radio(dialog, "lunar")->click();
        visible.push_back(adjust->isVisible());
        radio(dialog, "planetary")->click();
        field<QSpinBox>(dialog, "searchX")->setValue(7);
        // This click takes the place of OK: the search range and the cursor type must be written
        // back as well as the flag.
        adjust->click();
    });
    ASSERT_TRUE(host.runDialog(record));
    EXPECT_EQ(visible, (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(record.adjustCursor);
    EXPECT_EQ(record.cursorType, stacking::cursorPlanetary);
    EXPECT_EQ(record.searchX, 7);
}

// Each value is just one step outside its range: 31 above 30, 0 below 1, 19 below 20 and 251 above
// 250. The field has to hold such a value until OK, because the refusal comes from the check made
// then.
TEST_F(DialogTest, AlignmentRangesAreRefused) {
    struct Case {
        const char* name;
        int value;
        QString message;
    };
    const Case cases[] = {
        {"searchX", 31, QStringLiteral("Please enter an integer between 1 and 30.")},
        {"searchY", 0, QStringLiteral("Please enter an integer between 1 and 30.")},
        {"corrHalfWidth", 19, QStringLiteral("Please enter an integer between 20 and 250.")},
        {"corrHalfHeight", 251, QStringLiteral("Please enter an integer between 20 and 250.")},
    };
    for (const Case& c : cases) {
        stacking::AlignmentOptionsDialog record;
        QString message;
        bool stayedOpen = false;
        answerNextModal([&](QWidget* dialog) {
            field<QSpinBox>(dialog, c.name)->setValue(c.value);
            answerNextModal([&](QWidget* box) {
                message = qobject_cast<QMessageBox*>(box)->text();
                qobject_cast<QMessageBox*>(box)->accept();
            });
            pressOk(dialog);
            stayedOpen = dialog->isVisible();
            // The dialog still holds the refused value, so it is left with Cancel; searchX must
            // keep its default 5 in every case.
            pressCancel(dialog);
        });
        EXPECT_FALSE(host.runDialog(record)) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_TRUE(stayedOpen) << c.name;
        EXPECT_EQ(record.searchX, 5) << c.name;
    }
}

// Changes only the second factor. The presets 1 and -1 make a plain subtraction, and the first
// must come back as it was shown.
TEST_F(DialogTest, DifferenceShowsTheFileNamesBesideTheirFactors) {
    stacking::DifferenceFactorsDialog record;
    record.firstName = "m42-001.fit";
    record.secondName = "dark.fit";
    QStringList labels;
    std::pair<double, double> preset;
    answerNextModal([&](QWidget* dialog) {
        for (const QLabel* label : dialog->findChildren<QLabel*>()) labels << label->text();
        preset = {field<QLineEdit>(dialog, "firstFactor")->text().toDouble(),
                  field<QLineEdit>(dialog, "secondFactor")->text().toDouble()};
        field<QLineEdit>(dialog, "secondFactor")->setText(QStringLiteral("-2.5"));
        pressOk(dialog);
    });
    ASSERT_TRUE(host.runDialog(record));
    // On failure all labels found are printed, separated by bars.
    EXPECT_TRUE(labels.contains(QStringLiteral("m42-001.fit"))) << labels.join(u'|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("dark.fit")));
    EXPECT_EQ(preset, (std::pair<double, double>{1.0, -1.0}));
    EXPECT_DOUBLE_EQ(record.firstFactor, 1.0);
    EXPECT_DOUBLE_EQ(record.secondFactor, -2.5);
}

// The Bayer buttons load the matrices installed with the program, and the
// cells keep the six decimals of a ".mix" file.
TEST_F(DialogTest, RawMatrixOffersTheBayerMatricesAndKeepsSixDecimals) {
    capture::RawMatrixDialog record;
    record.cells[2][4] = -0.654321;
    double shown = 0;
    answerNextModal([&](QWidget* dialog) {
        // The field name carries row and column: cell24 is cells[2][4].
        shown = field<QDoubleSpinBox>(dialog, "cell24")->value();
        for (const char* order : {"bayerRGGB", "bayerGRBG", "bayerGBRG", "bayerBGGR"})
            EXPECT_NE(button(dialog, order), nullptr) << order;
        QTest::mouseClick(button(dialog, "bayerGRBG"), Qt::LeftButton);
        // Edited after the matrix button, because loading a matrix sets the other cells too: the
        // -0.654321 preset in cell24 is expected to be 0 afterwards. An edit made earlier would be
        // overwritten.
        field<QDoubleSpinBox>(dialog, "cell04")->setValue(1.123456);
        pressOk(dialog);
    });
    ASSERT_TRUE(host.runDialog(record));
    EXPECT_DOUBLE_EQ(shown, -0.654321);
    // Rows are red, green and blue; columns 0 to 3 are the pixels of the two by two block from top
    // left to bottom right. Green occurs twice in the block, so each of its pixels counts 0.5 and
    // the row adds up to 1.
    capture::ColourMatrix expected{};
    expected[0][1] = 1;  // red top right
    expected[1][0] = expected[1][3] = 0.5;
    expected[2][2] = 1;  // blue bottom left
    expected[0][4] = 1.123456;
    EXPECT_EQ(record.cells, expected);
}

// The rates include a negative and a fractional one, so both the sign and the decimals must
// survive the text fields. The labels are checked for their units, which are per minute.
TEST_F(DialogTest, DriftRatesAreWrittenBackOnOk) {
    stacking::DriftDialog record;
    record.rateX = 0.5;
    QStringList labels;
    double shown = 0;
    answerNextModal([&](QWidget* dialog) {
        for (const QLabel* label : dialog->findChildren<QLabel*>()) labels << label->text();
        shown = field<QLineEdit>(dialog, "rateX")->text().toDouble();
        field<QLineEdit>(dialog, "rateX")->setText(QStringLiteral("-4"));
        field<QLineEdit>(dialog, "rateY")->setText(QStringLiteral("1.25"));
        field<QLineEdit>(dialog, "frameRate")->setText(QStringLiteral("30"));
        pressOk(dialog);
    });
    ASSERT_TRUE(host.runDialog(record));
    EXPECT_DOUBLE_EQ(shown, 0.5);
    for (const char* text :
         {"Horizontal drift rate", "Vertical drift rate", "Frame rate", "pixels/min", "frames/min"})
        EXPECT_TRUE(labels.contains(QString::fromLatin1(text))) << text;
    // Plain OK takes the typed rates and does not ask for them to be determined.
    EXPECT_FALSE(record.determineRates);
    EXPECT_DOUBLE_EQ(record.rateX, -4);
    EXPECT_DOUBLE_EQ(record.rateY, 1.25);
    EXPECT_DOUBLE_EQ(record.frameRate, 30);
}

// The determine button closes as OK and leaves the rates to the test; the
// second showing has no button.
TEST_F(DialogTest, DriftDetermineClosesAsOkWithoutTakingTheFields) {
    // The 9 typed into the rate field must not reach the record when the determine button closes
    // the dialog, so rateX keeps its default 0.
    stacking::DriftDialog record;
    answerNextModal([&](QWidget* dialog) {
        field<QLineEdit>(dialog, "rateX")->setText(QStringLiteral("9"));
        button(dialog, "determineRates")->click();
    });
    ASSERT_TRUE(host.runDialog(record));
    EXPECT_TRUE(record.determineRates);
    EXPECT_DOUBLE_EQ(record.rateX, 0);

    // The same record is shown again with determineRates still true from the first showing, so the
    // last check proves that a plain OK resets it.
    record.showDetermine = false;
    bool hasButton = true;
    answerNextModal([&](QWidget* dialog) {
        // Looked up directly because a missing button is the expected result here. The flag starts
        // as true, so a handler that never ran would fail the test.
        hasButton = dialog->findChild<QPushButton*>(QStringLiteral("determineRates")) != nullptr;
        pressOk(dialog);
    });
    ASSERT_TRUE(host.runDialog(record));
    EXPECT_FALSE(hasButton);
    EXPECT_FALSE(record.determineRates);
}

}  // namespace
}  // namespace nj::test
