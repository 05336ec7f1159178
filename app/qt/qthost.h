#pragma once
// The real host of the window program: Qt message boxes, file dialogs and
// settings dialogs, QTimer timers, QEventLoop waits, the system clipboard,
// sounds and the log file.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/dialogregistry.h"
#include "app/view/filestatuslog.h"
#include "host/host.h"

class QEventLoop;
class QTimer;
class QWidget;

namespace nj::qt {

// The first page of the manual.
inline constexpr const char* manualIndexPage = "index.html";

// What the host needs from the main window; the main frame implements it.
class HostWindow {
  public:
    virtual ~HostWindow() = default;
    virtual QWidget* dialogParent() = 0;
    virtual void showTitle(const std::string& title) = 0;
    virtual void showStatusField(const std::string& text) = 0;
    virtual void redraw(int hint) = 0;
    virtual void focusCanvas() = 0;
    virtual void fitToImage(int imageWidth, int imageHeight) = 0;
    virtual void quit() = 0;
};

class QtHost : public host::Host {
  public:
    // logPath empty: the log file beside the program (defaultLogPath).
    explicit QtHost(std::string logPath = {});
    ~QtHost() override;
    QtHost(const QtHost&) = delete;
    QtHost& operator=(const QtHost&) = delete;

    void setWindow(HostWindow* window) { window_ = window; }
    DialogRegistry& dialogs() { return dialogs_; }
    const std::string& logPath() const { return log_.path(); }

    // Sees every timer tick before the listener; true swallows the tick.
    void setTimerFilter(std::function<bool(int id)> filter) { timerFilter_ = std::move(filter); }
    bool timerActive(int id) const;
    int timerPeriod(int id) const;
    // A run without anyone at the window (no display): message boxes take
    // their default button and are written to standard error and the log,
    // dialogs and pointer waits end cancelled at once.
    void setUnattended(bool unattended) { unattended_ = unattended; }
    bool unattended() const override { return unattended_; }
    // Shows a file (a report, a page of the manual); by default xdg-open is
    // started on it.
    void setDocumentOpener(std::function<bool(const std::string& path)> opener) {
        documentOpener_ = std::move(opener);
    }
    // True while a nested wait runs; the main window then drops close requests.
    bool inNestedWait() const { return nestedWaits_ > 0; }
    // The last redraw hint given (kept until the next request).
    int lastRedrawHint() const { return lastHint_; }
    // The path of a bundled file ("ding.wav", "welcome.txt"), empty when none is found.
    static std::string findSharedFile(const std::string& name);
    // The path of a page of the manual ("index.html"), empty when none is found.
    static std::string findManualPage(const std::string& page);

    // Called with the text about a record that no Qt dialog shows, a fault of
    // the program: by default the text goes to standard error; the tests
    // make it a test failure.
    static void setUnknownDialogReport(std::function<void(const std::string& text)> report);

    // --- host::Prompts ---
    host::MessageResult messageBox(const host::MessageBoxRequest& request) override;
    std::optional<std::vector<std::string>> openFileDialog(
        const host::FileDialogRequest& request) override;
    std::optional<std::string> saveFileDialog(const host::FileDialogRequest& request) override;
    bool runDialog(host::DialogModel& dialog) override;
    void setMessageListener(host::MessageListener* listener) override {
        messageListener_ = listener;
    }

    // --- host::Timers, host::EventLoop ---
    bool startTimer(int id, int periodMs) override;
    void stopTimer(int id) override;
    void setTimerListener(host::TimerListener* listener) override { listener_ = listener; }
    int runModalLoop() override;
    void endModalLoop(int code) override;
    void pumpMessagesUntil(std::int64_t deadlineClockMs) override;
    void sleepUntil(std::int64_t deadlineClockMs) override;

    // --- host::Clocks ---
    host::WallTime wallClock() const override;
    std::int64_t processClockMs() const override;

    // --- host::Window ---
    void setWindowTitle(const std::string& title) override;
    void setStatusField(const std::string& text) override;
    void requestRedraw(int hint) override;
    void pushWaitCursor() override;
    void popWaitCursor() override;
    void focusView() override;
    void fitWindowToImage(int imageWidth, int imageHeight) override;
    void requestQuit() override;
    bool openDocument(const std::string& path) override;

    // --- host::Clipboard ---
    std::optional<host::ClipboardBitmap> clipboardBitmap() override;
    void setClipboardBitmap(const host::ClipboardBitmap& bitmap) override;
    std::optional<std::string> clipboardText() override;
    void setClipboardText(const std::string& text) override;
    void emptyClipboard() override;

    // --- host::Pointer ---
    host::PointerEvent waitForClick(int mode, std::int64_t limitMs) override;
    host::PointerEvent waitForDrag(int mode, std::int64_t limitMs) override;
    void setCombiningInProgress(bool busy) override { combining_ = busy; }
    bool combiningInProgress() const { return combining_; }
    // Input from the canvas, in image pixels; each ends the pointer wait it answers.
    // False when no pointer wait took the press.
    bool pointerPressed(int x, int y);
    void pointerReleased(int x, int y);
    // F8, F9 (only while including images) or Escape (any pointer wait).
    void pointerKey(host::PointerAnswer key);
    bool pointerWaitActive() const { return pointerWait_ != nullptr; }

    // --- host::Sound, host::StatusLogSink ---
    void playSound(const std::string& name, bool waitUntilDone) override;
    void statusLog(const std::string& text) override;
    // Standard output, in a run without a display only.
    void consoleLine(const std::string& text) override;

  private:
    static constexpr int timerCount = 5;
    struct PointerWait;
    host::PointerEvent waitForPointer(int mode, bool drag, std::int64_t limitMs);
    PointerWait* pointerWait_ = nullptr;
    bool combining_ = false;
    bool unattended_ = false;
    QWidget* parent() const;
    void dispatchTimer(int id);

    HostWindow* window_ = nullptr;
    DialogRegistry dialogs_;
    app::FileStatusLog log_;
    std::array<std::unique_ptr<QTimer>, timerCount> timers_;
    host::TimerListener* listener_ = nullptr;
    host::MessageListener* messageListener_ = nullptr;
    std::function<bool(int)> timerFilter_;
    std::function<bool(const std::string&)> documentOpener_;
    std::vector<QEventLoop*> modalLoops_;
    int nestedWaits_ = 0;
    int sleeping_ = 0;
    int lastHint_ = 0;
    int waitCursors_ = 0;
};

}  // namespace nj::qt
