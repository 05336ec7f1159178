#pragma once
// The application object: creates the host, the view and the main window,
// connects the built-in sky simulator and runs the program.
#include <QApplication>
#include <QString>
#include <QStringList>
#include <memory>

namespace nj::app {
class CNightjarView;
}

namespace nj::qt {

class BridgeService;
class CMainFrame;
class QtHost;
class QuitSignals;

struct AppOptions {
    QString screenshotPath;  // --screenshot FILE: grab the window into FILE and exit
    bool capture = false;    // --capture: take one image before the screenshot
    bool simulator = true;   // --no-simulator: start without the sky simulator
    bool splash = true;      // --no-splash
    QString scriptName;      // "/s [name]"
    bool help = false;       // --help
    QString error;           // an option that was not understood
};

// The command line after the program name.
AppOptions parseOptions(const QStringList& arguments);
// The default script of "/s": the rest of the command line two characters
// after "/s" when the text from "/s" on is longer than 7 characters, else
// "defaultscript.txt"; quotes removed, blanks trimmed.
QString defaultScriptName(const QString& commandLine);
QString usageText();
// Where the program found its bundled files and its manual, one per line.
QString bundledFilesText();

class CNightjarApp : public QApplication {
    Q_OBJECT
  public:
    CNightjarApp(int& argc, char** argv);
    ~CNightjarApp() override;

    // Shows the window and runs the event loop; the exit code.
    int run();

    QtHost& host() { return *host_; }
    app::CNightjarView& view() { return *view_; }
    CMainFrame& frame() { return *frame_; }

  private:
    void connectSimulator();
    void applyStartupPruning();
    void screenshotStep();
    void takeScreenshot();

    AppOptions options_;
    std::unique_ptr<QtHost> host_;
    std::unique_ptr<app::CNightjarView> view_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<BridgeService> bridge_;
    std::unique_ptr<QuitSignals> quitSignals_;
    // A termination signal came; checked where no event loop runs yet.
    bool quitRequested_ = false;
    QString captureDirectory_;
    bool captureStarted_ = false;
    int settleTicks_ = 0;
    int screenshotTicks_ = 0;
};

}  // namespace nj::qt
