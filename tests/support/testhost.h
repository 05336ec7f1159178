#pragma once
// The host the tests drive the core with: a virtual clock whose timers fire
// in deadline order, scripted answers for every prompt, and recordings of
// everything shown.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "app/view/dialogrecords.h"
#include "host/host.h"

namespace nj::test {

class TestHost : public host::Host {
  public:
    TestHost();

    // --- virtual time -----------------------------------------------------
    std::int64_t now() const { return nowMs_; }
    // Runs the clock forward by ms, firing timers and scheduled events on the way.
    void runFor(std::int64_t ms);
    // Runs until no timer is active and no event is scheduled, at most maxMs.
    void runUntilIdle(std::int64_t maxMs = 24LL * 3600 * 1000);
    // Calls action when the virtual clock reaches atMs (while time is run).
    void schedule(std::int64_t atMs, std::function<void()> action);
    bool timerActive(int id) const { return timers_.count(id) != 0; }
    int timerPeriod(int id) const;
    // Epoch seconds that the virtual clock's 0 ms stands for.
    void setWallStart(std::time_t seconds) { wallStart_ = seconds; }
    void refuseTimer(int id) { refusedTimers_.push_back(id); }

    // --- scripted answers -------------------------------------------------
    void answerMessage(host::MessageResult result) { messageAnswers_.push_back(result); }
    void answerOpenFile(std::optional<std::vector<std::string>> paths) {
        openAnswers_.push_back(std::move(paths));
    }
    void answerSaveFile(std::optional<std::string> path) {
        saveAnswers_.push_back(std::move(path));
    }
    // Answers the next dialog of type T: the handler edits it and returns OK or Cancel.
    template <class T>
    void answerDialog(std::function<bool(T&)> handler) {
        static_assert(app::DialogRecords::contains<T>,
                      "a dialog record must be listed in app/view/dialogrecords.h");
        dialogAnswers_.push_back(
            {typeid(T), [handler](host::DialogModel& d) { return handler(static_cast<T&>(d)); }});
    }

    // --- scripted pointer -------------------------------------------------
    // Each click wait takes the next scripted answer after afterMs of virtual
    // time (timers fire meanwhile). F8/F9 count only in mode 5; elsewhere they
    // are passed over, as the real window ignores them. With nothing scripted
    // the wait runs to its time limit and ends cancelled.
    void queueClick(int x, int y, std::int64_t afterMs = 1000) {
        queuePointer({host::PointerAnswer::press, x, y, x, y}, afterMs);
    }
    void queueKey(host::PointerAnswer key, std::int64_t afterMs = 1000) {
        queuePointer({key, 0, 0, 0, 0}, afterMs);
    }
    void queueDrag(int x0, int y0, int x1, int y1, std::int64_t afterMs = 1000) {
        queuePointer({host::PointerAnswer::press, x0, y0, x1, y1}, afterMs);
    }
    void queuePointer(host::PointerEvent event, std::int64_t afterMs = 1000);
    // Answers computed when the wait starts (for a click that depends on the image shown).
    void queuePointer(std::function<host::PointerEvent(int mode)> answer,
                      std::int64_t afterMs = 1000);
    struct ClickWait {
        int mode = 0;
        bool combining = false;  // the close guard was up while waiting
    };
    std::vector<ClickWait> clickWaits;
    bool combiningInProgress = false;

    // --- drawing ----------------------------------------------------------
    // Called as the window draws after a redraw request (at the next
    // dispatch, as a real window paints after the request returns). Unset:
    // nothing is drawn.
    std::function<void()> drawView;

    // --- recordings -------------------------------------------------------
    std::vector<std::string> messages;
    // Where each message came from, as its listener said (empty when none).
    std::vector<std::string> messageOrigins;
    std::vector<host::FileDialogRequest> fileDialogs;
    std::vector<std::string> dialogCaptions;
    std::vector<std::string> titles;
    std::vector<int> redraws;
    std::vector<std::string> logLines;
    std::vector<std::string> consoleLines;
    // A run without a display: nobody answers message boxes.
    bool unattendedRun = false;
    std::vector<std::string> sounds;
    std::vector<std::pair<int, int>> windowFits;
    std::vector<std::pair<std::int64_t, int>> timerTicks;  // (time, id) of each tick delivered
    int waitCursorDepth = 0;
    int focusRequests = 0;
    bool quitRequested = false;
    std::vector<std::string> openedDocuments;
    bool viewerStarts = true;  // whether openDocument finds a viewer
    std::optional<host::ClipboardBitmap> clipboardBitmapValue;
    std::optional<std::string> clipboardTextValue;

    bool logged(const std::string& line) const;
    std::string lastTitle() const { return titles.empty() ? std::string() : titles.back(); }

    // --- host::Host -------------------------------------------------------
    host::MessageResult messageBox(const host::MessageBoxRequest& request) override;
    std::optional<std::vector<std::string>> openFileDialog(
        const host::FileDialogRequest& request) override;
    std::optional<std::string> saveFileDialog(const host::FileDialogRequest& request) override;
    bool runDialog(host::DialogModel& dialog) override;
    void setMessageListener(host::MessageListener* listener) override {
        messageListener_ = listener;
    }

    bool startTimer(int id, int periodMs) override;
    void stopTimer(int id) override;
    void setTimerListener(host::TimerListener* listener) override { listener_ = listener; }

    int runModalLoop() override;
    void endModalLoop(int code) override;
    void pumpMessagesUntil(std::int64_t deadlineClockMs) override;
    void sleepUntil(std::int64_t deadlineClockMs) override;

    host::WallTime wallClock() const override;
    std::int64_t processClockMs() const override { return nowMs_; }

    void setWindowTitle(const std::string& title) override { titles.push_back(title); }
    void setStatusField(const std::string& text) override { statusFields.push_back(text); }
    std::vector<std::string> statusFields;
    void requestRedraw(int hint) override;
    void pushWaitCursor() override { ++waitCursorDepth; }
    void popWaitCursor() override { --waitCursorDepth; }
    void focusView() override { ++focusRequests; }
    void fitWindowToImage(int width, int height) override {
        windowFits.emplace_back(width, height);
    }
    void requestQuit() override { quitRequested = true; }
    bool openDocument(const std::string& path) override {
        openedDocuments.push_back(path);
        return viewerStarts;
    }

    std::optional<host::ClipboardBitmap> clipboardBitmap() override { return clipboardBitmapValue; }
    void setClipboardBitmap(const host::ClipboardBitmap& bitmap) override {
        clipboardBitmapValue = bitmap;
        clipboardTextValue.reset();
    }
    std::optional<std::string> clipboardText() override { return clipboardTextValue; }
    void setClipboardText(const std::string& text) override {
        clipboardTextValue = text;
        clipboardBitmapValue.reset();
    }
    void emptyClipboard() override {
        clipboardBitmapValue.reset();
        clipboardTextValue.reset();
    }

    host::PointerEvent waitForClick(int mode, std::int64_t limitMs) override;
    host::PointerEvent waitForDrag(int mode, std::int64_t limitMs) override {
        return waitForClick(mode, limitMs);
    }
    void setCombiningInProgress(bool busy) override { combiningInProgress = busy; }

    void playSound(const std::string& name, bool) override { sounds.push_back(name); }
    void statusLog(const std::string& text) override { logLines.push_back(text); }
    void consoleLine(const std::string& text) override { consoleLines.push_back(text); }
    bool unattended() const override { return unattendedRun; }

  private:
    struct Timer {
        int periodMs = 0;
        std::int64_t dueMs = 0;
    };
    struct Event {
        std::int64_t atMs = 0;
        std::function<void()> action;
    };
    struct DialogAnswer {
        std::type_index type;
        std::function<bool(host::DialogModel&)> handler;
    };

    // Earliest pending timer or event due at or before limitMs; false if none.
    bool nextDue(std::int64_t limitMs, std::int64_t& dueMs) const;
    // Fires everything due at the current time, one at a time in order.
    void dispatchDue();

    std::int64_t nowMs_ = 0;
    std::time_t wallStart_;
    std::map<int, Timer> timers_;
    std::vector<Event> events_;
    std::vector<int> refusedTimers_;
    host::TimerListener* listener_ = nullptr;
    host::MessageListener* messageListener_ = nullptr;
    int modalDepth_ = 0;
    bool drawPending_ = false;
    std::vector<std::optional<int>> modalCodes_;

    std::deque<host::MessageResult> messageAnswers_;
    std::deque<std::optional<std::vector<std::string>>> openAnswers_;
    std::deque<std::optional<std::string>> saveAnswers_;
    std::deque<DialogAnswer> dialogAnswers_;
    struct PointerAnswer {
        std::function<host::PointerEvent(int mode)> answer;
        std::int64_t afterMs = 0;
    };
    std::deque<PointerAnswer> pointerAnswers_;
};

}  // namespace nj::test
