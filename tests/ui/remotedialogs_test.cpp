// The FTP setup dialog through the Qt host: a format never chosen stays
// unchosen when the dialog is confirmed; "Require TLS" shows and keeps its
// choice.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>

#include "remote/ftpcommands.h"
#include "uitestsupport.h"

namespace nj::test {
namespace {

class RemoteDialogTest : public testing::Test {
  protected:
    // UiEnvironment has already made the application before the first test, so this call only
    // returns the existing one.
    RemoteDialogTest() { uiApplication(); }
    ~RemoteDialogTest() override { std::filesystem::remove(host.logPath()); }
    qt::QtHost host{
        (std::filesystem::temp_directory_path() / "nightjar-remotedialogs.log").string()};
};

TEST_F(RemoteDialogTest, FtpFormatButtonsShowTheStoredChoiceAndOkKeepsIt) {
    struct Case {
        int stored;
        bool bmpShown, jpgShown;
    };
    // -1 stands for a format never chosen and checks neither button, 0 checks BMP and 1 checks
    // JPG.
    for (const Case c : {Case{-1, false, false}, Case{0, true, false}, Case{1, false, true}}) {
        remote::FtpSetupDialog record;
        record.ftpFormat = c.stored;
        // Both start as the opposite of what is expected, so the test also fails if the dialog was
        // never looked at.
        bool bmp = !c.bmpShown, jpg = !c.jpgShown;
        answerNextModal([&](QWidget* dialog) {
            bmp = dialog->findChild<QRadioButton*>(QStringLiteral("ftpBmp"))->isChecked();
            jpg = dialog->findChild<QRadioButton*>(QStringLiteral("ftpJpg"))->isChecked();
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        ASSERT_TRUE(host.runDialog(record));
        EXPECT_EQ(bmp, c.bmpShown) << c.stored;
        EXPECT_EQ(jpg, c.jpgShown) << c.stored;
        // OK writes the buttons back to the record. With neither checked, -1 has to survive and
        // not turn into 0 or 1.
        EXPECT_EQ(record.ftpFormat, c.stored);
    }
}

TEST_F(RemoteDialogTest, ChoosingBmpInAnUnsetDialogStoresBmp) {
    remote::FtpSetupDialog record;
    answerNextModal([&](QWidget* dialog) {
        dialog->findChild<QRadioButton*>(QStringLiteral("ftpBmp"))->click();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    ASSERT_TRUE(host.runDialog(record));
    // The same value that makes the BMP button appear checked in the test above, so storing and
    // showing agree.
    EXPECT_EQ(record.ftpFormat, 0);
}

TEST_F(RemoteDialogTest, RequireTlsShowsTheStoredChoiceAndOkKeepsTheChange) {
    // Runs both ways, so that neither a box stuck on one state nor a fixed stored value can pass.
    for (const bool stored : {false, true}) {
        remote::FtpSetupDialog record;
        record.ftpRequireTls = stored;
        bool shown = !stored;
        QString text;
        answerNextModal([&](QWidget* dialog) {
            auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("ftpRequireTls"));
            // Read before the click below, which flips the box. For a stored false, shown is false
            // and the record ends as true.
            shown = box->isChecked();
            text = box->text();
            box->click();
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        ASSERT_TRUE(host.runDialog(record));
        EXPECT_EQ(shown, stored);
        EXPECT_EQ(text, QStringLiteral("Require TLS"));
        EXPECT_EQ(record.ftpRequireTls, !stored);
    }
}

}  // namespace
}  // namespace nj::test
