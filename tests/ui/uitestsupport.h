#pragma once
// Shared pieces of the window tests: one QApplication on the offscreen
// platform, a window program put together as at start, and a way to answer
// the next modal dialog.
#include <gtest/gtest.h>
#include <QApplication>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/mainframe.h"
#include "app/qt/qthost.h"
#include "app/view/nightjarview.h"

namespace nj::test {

// The application of the test program (created on first use).
QApplication& uiApplication();

// Makes a dialog record without its Qt dialog a failure of the running test
// (done for every test of the program before it starts).
void installUnknownDialogFailure();

// Calls answer with the next modal widget (a dialog or message box) as soon
// as it is up; the answer must close it. Gives up after timeoutMs.
void answerNextModal(std::function<void(QWidget* modal)> answer, int timeoutMs = 10000);

// A dialog's field by its object name (a test failure when there is none).
template <class T>
T* field(QWidget* dialog, const char* name) {
    T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Presses a dialog's OK or Cancel button.
void pressOk(QWidget* dialog);
void pressCancel(QWidget* dialog);

// Answers a file dialog as a user typing the names in folder would.
void chooseFiles(QWidget* fileDialog, const std::filesystem::path& folder,
                 const std::vector<std::string>& names);

// Host, view and main window as the program builds them, with the log in a
// temporary directory.
struct UiProgram {
    UiProgram();
    ~UiProgram();
    std::filesystem::path directory;
    std::unique_ptr<qt::QtHost> host;
    std::unique_ptr<app::CNightjarView> view;
    std::unique_ptr<qt::CMainFrame> frame;
    // The action of a menu item by its path of plain texts, brought up to
    // date as when its menu opens (a test failure when there is none).
    QAction* shownAction(const std::vector<std::string>& path);
    // Connects the sky simulator; false when it could not be connected.
    bool connectSimulator();
};

std::filesystem::path makeTempDirectory();

}  // namespace nj::test
