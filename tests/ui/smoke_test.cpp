// Every enabled command of the window program's menus and toolbar, run as a
// user clicking through them: first with no image, then with an image
// loaded. Each dialog is accepted once and then cancelled, each message box
// answered, each file dialog cancelled and each pointer wait ended with
// Escape. No command may reach a dialog record without its Qt dialog, crash
// or hang.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWhatsThis>
#include <algorithm>

#include "imagefiles/fitsloader.h"
#include "imagefiles/fitswriter.h"
#include "tests/support/testhost.h"
#include "uitestsupport.h"

namespace nj::test {
namespace {

// A command that runs longer than this is taken to hang.
constexpr qint64 commandLimitMs = 20000;
constexpr int answerTickMs = 5;

// Answers whatever the running command waits for.
class Answerer {
  public:
    Answerer(UiProgram& program, bool acceptDialogs) : program_(program), accept_(acceptDialogs) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(answerTickMs);
    }

    void startCommand(const QString& name) {
        command_ = name;
        clock_.start();
    }
    int answered() const { return answered_; }
    bool hung() const { return hung_; }

  private:
    void tick() {
        if (clock_.isValid() && clock_.elapsed() > commandLimitMs && !hung_) {
            hung_ = true;
            ADD_FAILURE() << command_.toStdString() << " does not end";
        }
        if (hung_) {
            // Ends what can be ended, so that the run comes back to report.
            program_.view->onKey(app::ViewKey::escape);
            program_.view->capture.requestAbort();
            program_.view->script.requestAbort();
        }
        if (QWhatsThis::inWhatsThisMode()) QWhatsThis::leaveWhatsThisMode();
        if (QWidget* modal = QApplication::activeModalWidget()) {
            answer(modal);
        } else if (program_.host->pointerWaitActive()) {
            program_.host->pointerKey(host::PointerAnswer::cancelled);
        }
    }

    void answer(QWidget* modal) {
        ++answered_;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            for (QAbstractButton* button : box->buttons()) {
                const QMessageBox::ButtonRole role = box->buttonRole(button);
                if (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole) {
                    button->click();
                    return;
                }
            }
            box->reject();
            return;
        }
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        // A file dialog has nothing to choose here; any other dialog is
        // confirmed once (as it was preset) and cancelled when it stays.
        if (qobject_cast<QFileDialog*>(dialog) || !accept_ || dialog == lastAccepted_) {
            dialog->reject();
            return;
        }
        lastAccepted_ = dialog;
        dialog->accept();
    }

    UiProgram& program_;
    bool accept_;
    QTimer timer_;
    QElapsedTimer clock_;
    QString command_;
    QPointer<QDialog> lastAccepted_;
    int answered_ = 0;
    bool hung_ = false;
};

// The path of texts of every action of a menu and its submenus.
void collect(QMenu* menu, QStringList path, std::vector<std::pair<QString, QAction*>>& out) {
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        const QString text = path.join(u'>') + u'>' + action->text();
        if (action->menu()) {
            collect(action->menu(), path << action->text(), out);
            path.removeLast();
        } else {
            out.emplace_back(text, action);
        }
    }
}

class SmokeTest : public testing::Test {
  protected:
    SmokeTest() {
        // Reports and manual pages are counted, not shown.
        program.host->setDocumentOpener(
            [this](const std::string&) { return ++documentsOpened > 0; });
        program.frame->show();
    }

    // Runs every enabled command once; returns how many ran.
    int runEveryCommand(Answerer& answerer, const std::function<void()>& before) {
        std::vector<std::pair<QString, QAction*>> actions;
        for (QAction* top : program.frame->menuBar()->actions())
            if (top->menu()) collect(top->menu(), {top->text()}, actions);
        auto* toolbar = program.frame->findChild<QToolBar*>(QStringLiteral("toolbar"));
        for (QAction* action : toolbar->actions())
            if (!action->isSeparator()) actions.emplace_back("toolbar>" + action->text(), action);
        int ran = 0;
        for (const auto& [name, action] : actions) {
            // Exit would end the program under test.
            if (action->text() == QStringLiteral("E&xit")) continue;
            before();
            if (auto* menu = qobject_cast<QMenu*>(action->parent())) emit menu->aboutToShow();
            program.frame->updateToolbar();
            if (!action->isEnabled()) continue;
            SCOPED_TRACE(name.toStdString());
            answerer.startCommand(name);
            action->trigger();
            // A capture or script the command started is let finish, then stopped.
            const bool finished = QTest::qWaitFor(
                [&] { return !program.view->capture.running() && !program.view->script.running(); },
                3000);
            if (!finished) {
                program.view->capture.requestAbort();
                program.view->script.requestAbort();
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        return !program.view->capture.running() && !program.view->script.running();
                    },
                    5000));
            }
            ++ran;
            if (answerer.hung()) break;
        }
        return ran;
    }

    UiProgram program;
    int documentsOpened = 0;
};

TEST_F(SmokeTest, EveryEnabledCommandWithNoImageAndWithAnImage) {
    {
        Answerer answerer(program, false);
        const int ran = runEveryCommand(answerer, [] {});
        EXPECT_GT(ran, 40);
        EXPECT_GT(answerer.answered(), 20);
    }

    // An image as the user loads one.
    imagefiles::WorkingImage image;
    image.imageWidth = 64;
    image.imageHeight = 48;
    image.planeRed.resize(64 * 48);
    for (std::size_t i = 0; i < image.planeRed.size(); ++i)
        image.planeRed[i] = static_cast<std::int32_t>(i % 97) * 10;
    image.meta.imageValid = true;
    TestHost quiet;
    const std::string path = (program.directory / "smoke.fit").string();
    ASSERT_TRUE(imagefiles::saveFitsImage(image, path, {}, quiet));
    answerNextModal(
        [&](QWidget* dialog) { chooseFiles(dialog, program.directory, {"smoke.fit"}); });
    program.shownAction({"File", "Load FITS image"})->trigger();
    ASSERT_TRUE(program.view->image.meta.imageValid);
    // Commands that end with no image (a failed load, a cancelled sum) leave
    // the next one to find the file loaded again.
    const auto reload = [&] {
        if (program.view->image.meta.imageValid) return;
        if (!imagefiles::loadFitsImage(program.view->image, path, *program.host, *program.host))
            return;
        program.view->image.meta.imageValid = true;
        program.view->display.levelsValid = false;
    };

    Answerer answerer(program, true);
    const int ran = runEveryCommand(answerer, reload);
    EXPECT_GT(ran, 50);
    EXPECT_GT(answerer.answered(), 20);
}

}  // namespace
}  // namespace nj::test
