#pragma once
// Shared pieces of the window tests: one QApplication on the offscreen
// platform, a window program put together as at start, and a way to answer
// the next modal dialog.
#include <QApplication>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/qt/mainframe.h"
#include "app/qt/qthost.h"
#include "app/view/nightjarview.h"

namespace nj::test {

// The application of the test program (created on first use).
QApplication& uiApplication();

// Calls answer with the next modal widget (a dialog or message box) as soon
// as it is up; the answer must close it. Gives up after timeoutMs.
void answerNextModal(std::function<void(QWidget* modal)> answer, int timeoutMs = 10000);

// Host, view and main window as the program builds them, with the log in a
// temporary directory.
struct UiProgram {
    UiProgram();
    ~UiProgram();
    std::filesystem::path directory;
    std::unique_ptr<qt::QtHost> host;
    std::unique_ptr<app::CNightjarView> view;
    std::unique_ptr<qt::CMainFrame> frame;
    // Connects the sky simulator; false when it could not be connected.
    bool connectSimulator();
};

std::filesystem::path makeTempDirectory();

}  // namespace nj::test
