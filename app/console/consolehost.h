#pragma once
// A host for running without a window: real time, no one to answer
// questions (every dialog is cancelled), messages and log lines on the
// terminal.
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"

namespace nj::app {

class ConsoleHost : public host::Host {
  public:
    explicit ConsoleHost(std::ostream& out) : out_(out) {}
    // Where the log lines go; none by default.
    void setLogFile(host::StatusLogSink* logFile) { logFile_ = logFile; }

    // Runs timers until none is active.
    void runUntilNoTimers();
    std::vector<std::string> messages;

    host::MessageResult messageBox(const host::MessageBoxRequest& request) override;
    std::optional<std::vector<std::string>> openFileDialog(
        const host::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> saveFileDialog(const host::FileDialogRequest&) override {
        return std::nullopt;
    }
    bool runDialog(host::DialogModel&) override { return false; }
    void setMessageListener(host::MessageListener* listener) override {
        messageListener_ = listener;
    }

    bool startTimer(int id, int periodMs) override;
    void stopTimer(int id) override { timers_.erase(id); }
    void setTimerListener(host::TimerListener* listener) override { listener_ = listener; }

    int runModalLoop() override;
    void endModalLoop(int code) override;
    void pumpMessagesUntil(std::int64_t deadlineClockMs) override;
    void sleepUntil(std::int64_t deadlineClockMs) override;

    host::WallTime wallClock() const override;
    std::int64_t processClockMs() const override;

    void setWindowTitle(const std::string& title) override;
    void requestRedraw(int) override {}
    void pushWaitCursor() override {}
    void popWaitCursor() override {}
    void focusView() override {}
    void fitWindowToImage(int, int) override {}
    void requestQuit() override { quitRequested_ = true; }
    // No desktop here: the caller says where the file went instead.
    bool openDocument(const std::string&) override { return false; }

    std::optional<host::ClipboardBitmap> clipboardBitmap() override { return bitmap_; }
    void setClipboardBitmap(const host::ClipboardBitmap& bitmap) override;
    std::optional<std::string> clipboardText() override { return text_; }
    void setClipboardText(const std::string& text) override;
    void emptyClipboard() override;

    // No one can point at the image: every wait ends cancelled at once.
    host::PointerEvent waitForClick(int, std::int64_t) override { return {}; }
    host::PointerEvent waitForDrag(int, std::int64_t) override { return {}; }
    void setCombiningInProgress(bool) override {}

    void playSound(const std::string&, bool) override {}
    void statusLog(const std::string& text) override;
    void consoleLine(const std::string& text) override;
    bool unattended() const override { return true; }

  private:
    struct Timer {
        int periodMs = 0;
        std::int64_t dueMs = 0;
    };
    // Sleeps until the earliest timer (if due by the deadline) and fires it.
    bool fireNextTimer(std::int64_t deadlineMs);

    std::ostream& out_;
    host::StatusLogSink* logFile_ = nullptr;
    std::map<int, Timer> timers_;
    host::TimerListener* listener_ = nullptr;
    host::MessageListener* messageListener_ = nullptr;
    std::vector<std::optional<int>> modalCodes_;
    std::optional<host::ClipboardBitmap> bitmap_;
    std::optional<std::string> text_;
    std::string lastTitle_;
    bool quitRequested_ = false;
};

}  // namespace nj::app
