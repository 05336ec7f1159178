#pragma once
// The main window: menus and toolbar built from the menu table, the status
// bar with the pixel readout, the image canvas, the start-up splash, night
// vision and the guard against closing during long work.
#include <QMainWindow>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/qt/nightvision.h"
#include "app/qt/qthost.h"
#include "app/view/menutree.h"
#include "app/view/shellview.h"

class QLabel;
class QMenu;
class QToolBar;

namespace nj::app {
class CNightjarView;
enum class ViewKey;
}  // namespace nj::app

namespace nj::qt {

class ImageCanvas;

inline constexpr const char* defaultTitle = "Nightjar - image capture application from Tarnhill";
inline constexpr const char* combiningBusyMessage = "Complete the combining process before exiting";
inline constexpr int splashStartCount = 50;
inline constexpr int splashTickMs = 55;

class CMainFrame : public QMainWindow, public HostWindow {
    Q_OBJECT
  public:
    CMainFrame(QtHost& host, app::CNightjarView& view);
    ~CMainFrame() override;

    ImageCanvas* canvas() const { return canvas_; }
    // The QAction of a menu item, found by its path of plain texts
    // ({"File", "Exit"}); null when there is none.
    QAction* menuAction(const std::vector<std::string>& path) const;
    QMenu* topMenu(const std::string& plainText) const;
    // Brings a menu's items up to date, as when it is about to show.
    void updateMenu(QMenu* menu);
    void updateToolbar();

    // The splash: timer 1 ticks count it down; at 0 the welcome text shows.
    // Without a count, the stored one ("NOEL"); 0 means no splash and no welcome.
    void startSplash();
    void startSplash(int count);
    void finishSplash();
    bool splashActive() const;
    bool nightVision() const { return nightVision_.on(); }
    // Kept with the settings ("SUSC").
    bool autoCentre() const;
    void setAutoCentre(bool on);

    // Asked on every close request: true while the view is busy combining.
    void setCombiningBusyQuery(std::function<bool()> query) { combiningBusy_ = std::move(query); }
    // Shows a page of the manual; by default xdg-open is started on it.
    // False when it could not be started.
    void setDocumentOpener(std::function<bool(const QString& path)> opener) {
        documentOpener_ = std::move(opener);
    }
    // A page of the manual by file name ("ports.html").
    void openHelpPage(const std::string& page);

    // As "E&xit", for a request from outside (a signal): a running capture
    // is stopped first, and a close refused during a wait is tried again.
    void closeOnRequest();

    void runViewCommand(app::CommandKey key);
    void runShellCommand(app::ShellCommand command);

    // HostWindow.
    QWidget* dialogParent() override { return this; }
    void showTitle(const std::string& title) override;
    void showStatusField(const std::string& text) override;
    void redraw(int hint) override;
    void focusCanvas() override;
    void fitToImage(int imageWidth, int imageHeight) override;
    void quit() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    struct BoundAction {
        QAction* action;
        std::string command;  // a command key; empty for shell commands
        app::ShellCommand shell;
        QString tableText;  // the text of the menu table
    };

    void buildMenus();
    void buildMenu(QMenu* menu, const std::vector<app::MenuEntry>& entries);
    void buildToolbar();
    void buildStatusBar();
    QAction* makeAction(const std::string& text, const std::string& command,
                        app::ShellCommand shell, QObject* owner);
    void updateAction(const BoundAction& bound);
    bool onTimerTick(int id);
    void tickSplash();
    void updateReadout();
    void onViewKey(app::ViewKey key);
    void showAbout();
    void openHelp();
    bool openManualPage(const std::string& page);

    QtHost& host_;
    // The view's commands and keys; what is shown is read through shell_.
    app::CNightjarView& view_;
    app::ShellView shell_;
    ImageCanvas* canvas_;
    QToolBar* toolbar_ = nullptr;
    QLabel* readout_ = nullptr;
    QLabel* statusField_ = nullptr;  // the video recording's progress
    std::vector<BoundAction> actions_;
    NightVision nightVision_;
    std::function<bool()> combiningBusy_;
    std::function<bool(const QString&)> documentOpener_;
};

}  // namespace nj::qt
