// The combining, alignment and drift commands through the menus of the
// window program and its Qt dialogs: what the user enters there changes
// what the commands do.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>

#include "imagefiles/fitsloader.h"
#include "imagefiles/fitswriter.h"
#include "tests/support/testhost.h"
#include "uitestsupport.h"

namespace nj::test {
namespace {

class CombineMenuTest : public testing::Test {
  protected:
    CombineMenuTest() { program.frame->show(); }

    // Stores the values as a single row in one plane, as wide as the list is long. The ASSERT
    // leaves only this helper on failure; the calling test goes on.
    void writeImage(const std::string& name, std::vector<std::int32_t> values) {
        imagefiles::WorkingImage image;
        // The width must be taken before values is moved into the plane below, which leaves the
        // vector without its contents.
        image.imageWidth = static_cast<int>(values.size());
        image.imageHeight = 1;
        image.planeRed = std::move(values);
        image.meta.imageValid = true;
        TestHost quiet;
        ASSERT_TRUE(
            imagefiles::saveFitsImage(image, (program.directory / name).string(), {}, quiet));
    }

    UiProgram program;
};

// The answer is set up before the action is triggered, because trigger() returns only after the
// modal dialog has closed. The checks then read the settings from the view.
TEST_F(CombineMenuTest, OptionsWidenTheSearchRangeOfTheSums) {
    answerNextModal([](QWidget* dialog) {
        field<QSpinBox>(dialog, "searchX")->setValue(8);
        field<QSpinBox>(dialog, "searchY")->setValue(9);
        field<QCheckBox>(dialog, "refineManual")->setChecked(true);
        pressOk(dialog);
    });
    program.shownAction({"Tools", "Combine FITS images", "Options"})->trigger();
    EXPECT_EQ(program.view->alignment.searchX, 8);
    EXPECT_EQ(program.view->alignment.searchY, 9);
    EXPECT_TRUE(program.view->alignment.refineManual);
}

// Enabling is greyed out until rates have been set up, and confirming the setup also switches the
// correction on. The two menu entries show the state between them: after disabling, the check mark
// is on the disable entry.
TEST_F(CombineMenuTest, DriftCorrectionIsSetUpAndEnabled) {
    EXPECT_FALSE(program.shownAction({"Drift", "Enable drift correction"})->isEnabled());
    answerNextModal([](QWidget* dialog) {
        field<QLineEdit>(dialog, "rateX")->setText(QStringLiteral("-4"));
        field<QLineEdit>(dialog, "rateY")->setText(QStringLiteral("1"));
        field<QLineEdit>(dialog, "frameRate")->setText(QStringLiteral("30"));
        pressOk(dialog);
    });
    program.shownAction({"Drift", "Setup drift correction"})->trigger();
    EXPECT_DOUBLE_EQ(program.view->drift.rateX, -4);
    EXPECT_DOUBLE_EQ(program.view->drift.rateY, 1);
    EXPECT_DOUBLE_EQ(program.view->drift.framesPerMinute, 30);
    EXPECT_TRUE(program.view->drift.enabled);
    QAction* enable = program.shownAction({"Drift", "Enable drift correction"});
    EXPECT_TRUE(enable->isEnabled());
    EXPECT_TRUE(enable->isChecked());
    program.shownAction({"Drift", "Disable drift correction"})->trigger();
    EXPECT_FALSE(program.view->drift.enabled);
    EXPECT_TRUE(program.shownAction({"Drift", "Disable drift correction"})->isChecked());
}

// Three dialogs follow one another: open, factors, save. Each handler prepares the answer for the
// next dialog before it confirms its own, since the next one may come up before the confirming
// call returns.
TEST_F(CombineMenuTest, DifferenceWritesTheScaledDifference) {
    writeImage("light.fit", {10, 20, 30});
    writeImage("dark.fit", {4, 4, 40});
    QString factorsTitle;
    answerNextModal([&](QWidget* open) {
        answerNextModal([&](QWidget* factors) {
            factorsTitle = factors->windowTitle();
            answerNextModal(
                [&](QWidget* save) { chooseFiles(save, program.directory, {"diff.fit"}); });
            // The first factor keeps its preset of 1; only the dark image's factor is changed.
            field<QLineEdit>(factors, "secondFactor")->setText(QStringLiteral("-2"));
            pressOk(factors);
        });
        chooseFiles(open, program.directory, {"light.fit", "dark.fit"});
    });
    program.shownAction({"Tools", "Combine FITS images", "Difference"})->trigger();
    EXPECT_EQ(factorsTitle, QStringLiteral("Specify the scale factors to apply"));
    TestHost quiet;
    imagefiles::WorkingImage written;
    ASSERT_TRUE(imagefiles::loadFitsImage(written, (program.directory / "diff.fit").string(), quiet,
                                          quiet));
    // Each pixel is light - 2 * dark: 10 - 8 = 2 and 20 - 8 = 12, while 30 - 80 = -50 is below
    // zero and comes back as 0.
    EXPECT_EQ(written.planeRed, (std::vector<std::int32_t>{2, 12, 0}));
}

}  // namespace
}  // namespace nj::test
