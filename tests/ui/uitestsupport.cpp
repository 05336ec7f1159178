/*
 * Gives the window tests one offscreen Qt application, a way to answer modal dialogs, and a
 * complete program in a temporary directory. A modal dialog blocks the code that opens it, so a
 * test first calls answerNextModal and then triggers the command; a timer finds the dialog and
 * runs the answer inside it. The report for unknown dialogs is shared by the whole test run, is
 * set before the first test, and has to be put back by a test that replaces it.
 */
#include "uitestsupport.h"

#include <gtest/gtest.h>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

#include "sources/simulatorsource.h"

namespace nj::test {

QApplication& uiApplication() {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static too.
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        // No display is needed, and none is used even where one exists.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *application;
}

namespace {

// Creates the application before any test runs (not while tests are only listed).
class UiEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        uiApplication();
        installUnknownDialogFailure();
    }
};

// Registered while static objects are set up, so main needs no change. GoogleTest takes ownership
// and deletes the object.
[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace

void installUnknownDialogFailure() {
    qt::QtHost::setUnknownDialogReport([](const std::string& text) { ADD_FAILURE() << text; });
}

// Looks for an active modal dialog every 10 ms. When this is called from inside another answer,
// the next dialog must be opened before control returns to the event loop, or the poll finds the
// outer dialog again.
void answerNextModal(std::function<void(QWidget*)> answer, int timeoutMs) {
    auto* poll = new QTimer;
    auto elapsed = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, elapsed, answer, timeoutMs] {
        *elapsed += 10;
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the answer runs: the answer may open a further dialog with its own
            // event loop, in which this timer would fire again. deleteLater is needed because the
            // timer is still emitting its signal.
            poll->stop();
            poll->deleteLater();
            answer(modal);
        } else if (*elapsed > timeoutMs) {
            // Time is counted in ticks, not read from a clock. With a limit of 50 the failure
            // comes at the sixth tick, when the count is 60.
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no modal dialog came up";
        }
    });
    poll->start(10);
}

void pressOk(QWidget* dialog) {
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

void pressCancel(QWidget* dialog) {
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
}

void chooseFiles(QWidget* modal, const std::filesystem::path& folder,
                 const std::vector<std::string>& names) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    // The names typed below are relative to this folder, so it is set first.
    dialog->setDirectory(QString::fromStdString(folder.string()));
    QStringList typed;
    for (const std::string& name : names)
        typed << (names.size() > 1 ? QStringLiteral("\"%1\"").arg(QString::fromStdString(name))
                                   : QString::fromStdString(name));
    field<QLineEdit>(dialog, "fileNameEdit")->setText(typed.join(u' '));
    // The cast reaches the public accept of QDialog; the call is virtual and still runs the one of
    // QFileDialog.
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own accept checks the names
}

std::filesystem::path makeTempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nightjar-ui-XXXXXX").string();
    // mkdtemp replaces the six X in place, so pattern holds the real name afterwards. On failure
    // the result is an empty path.
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

// The view holds on to the host, and the frame is built from both, so they are made in this order
// and released in reverse.
UiProgram::UiProgram() : directory(makeTempDirectory()) {
    uiApplication();
    host = std::make_unique<qt::QtHost>((directory / "nightjar.log").string());
    view = std::make_unique<app::CNightjarView>(*host);
    view->captureSettings.imageDirectory = directory.string();
    frame = std::make_unique<qt::CMainFrame>(*host, *view);
}

UiProgram::~UiProgram() {
    frame.reset();
    view.reset();
    host.reset();
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

QAction* UiProgram::shownAction(const std::vector<std::string>& path) {
    QAction* action = frame->menuAction(path);
    EXPECT_NE(action, nullptr) << path.back();
    if (!action) return nullptr;
    // Sends the signal that opening the menu would send, so that whatever is connected to it can
    // update the action before a test triggers it.
    if (auto* menu = qobject_cast<QMenu*>(action->parent())) emit menu->aboutToShow();
    return action;
}

bool UiProgram::connectSimulator() {
    return view->connectSource(std::make_unique<sources::SimulatorSource>(*host, *host), 0);
}

}  // namespace nj::test
