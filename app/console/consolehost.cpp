/*
 * Runs the host services on a terminal, in real time and without a user. Time advances through
 * fireNextTimer, which sleeps until the earliest due timer, reschedules it and calls the timer
 * listener; runUntilNoTimers, runModalLoop and pumpMessagesUntil are built on that step. Work
 * therefore happens inside timer callbacks, and a modal loop ends when a callback calls
 * endModalLoop or when no timer is left.
 */
#include "app/console/consolehost.h"

#include <chrono>
#include <ostream>
#include <thread>

namespace nj::app {

host::MessageResult ConsoleHost::messageBox(const host::MessageBoxRequest& request) {
    messages.push_back(request.text);
    // An origin of "Camera" prints "Nightjar: Camera: text"; without a listener or an origin that
    // part is dropped.
    const std::string origin = messageListener_ ? messageListener_->messageShown(request) : "";
    out_ << "Nightjar: " << (origin.empty() ? "" : origin + ": ") << request.text << std::endl;
    // Nobody can answer: questions get the cautious answer.
    switch (request.buttons) {
        case host::MessageButtons::Ok:
            return host::MessageResult::Ok;
        case host::MessageButtons::OkCancel:
            return host::MessageResult::Cancel;
        case host::MessageButtons::YesNo:
            return host::MessageResult::No;
        case host::MessageButtons::YesNoCancel:
            return host::MessageResult::Cancel;
    }
    return host::MessageResult::Cancel;
}

// Starting an id that is already running replaces its period and counts afresh from now.
bool ConsoleHost::startTimer(int id, int periodMs) {
    timers_[id] = Timer{periodMs, processClockMs() + periodMs};
    return true;
}

bool ConsoleHost::fireNextTimer(std::int64_t deadlineMs) {
    int id = 0;
    std::int64_t due = deadlineMs;
    for (const auto& [timerId, timer] : timers_) {
        // Timers due after the deadline are passed over; on a tie the <= lets the higher id win.
        if (timer.dueMs <= due) {
            due = timer.dueMs;
            id = timerId;
        }
    }
    sleepUntil(due);
    if (id == 0) return false;
    auto it = timers_.find(id);
    if (it == timers_.end()) return false;
    // Rescheduled before the callback, which may stop or restart this timer. Late ticks are
    // dropped, not queued: period 100, due 1000 and clock 1350 give 1351, not 1100.
    it->second.dueMs = std::max(it->second.dueMs + it->second.periodMs, processClockMs() + 1);
    if (listener_) listener_->onTimer(id);
    return true;
}

void ConsoleHost::runUntilNoTimers() {
    while (!timers_.empty() && !quitRequested_) fireNextTimer(processClockMs() + 1000);
}

int ConsoleHost::runModalLoop() {
    modalCodes_.emplace_back();
    // A nested loop pushes its own slot and may move the vector's storage, so this level is kept
    // as an index.
    const std::size_t level = modalCodes_.size() - 1;
    while (!modalCodes_[level]) {
        if (timers_.empty()) {
            // Nothing can end this wait without a window: give up as timed out.
            modalCodes_.pop_back();
            return host::waitTimeUp;
        }
        fireNextTimer(processClockMs() + 1000);
    }
    const int code = *modalCodes_[level];
    modalCodes_.pop_back();
    return code;
}

void ConsoleHost::endModalLoop(int code) {
    if (!modalCodes_.empty()) modalCodes_.back() = code;
}

// Returns after at most one timer, possibly well before the deadline.
void ConsoleHost::pumpMessagesUntil(std::int64_t deadlineClockMs) {
    fireNextTimer(deadlineClockMs);
}

void ConsoleHost::sleepUntil(std::int64_t deadlineClockMs) {
    const std::int64_t now = processClockMs();
    if (deadlineClockMs > now)
        std::this_thread::sleep_for(std::chrono::milliseconds(deadlineClockMs - now));
}

host::WallTime ConsoleHost::wallClock() const {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return host::WallTime{static_cast<std::time_t>(ms / 1000), static_cast<int>(ms % 1000)};
}

// The steady clock keeps timers unaffected when the system time is changed.
std::int64_t ConsoleHost::processClockMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ConsoleHost::setWindowTitle(const std::string& title) {
    if (title == lastTitle_) return;
    lastTitle_ = title;
    out_ << title << std::endl;
}

void ConsoleHost::setClipboardBitmap(const host::ClipboardBitmap& bitmap) {
    bitmap_ = bitmap;
    text_.reset();
}

// The clipboard holds text or a bitmap, so setting one drops the other.
void ConsoleHost::setClipboardText(const std::string& text) {
    text_ = text;
    bitmap_.reset();
}

void ConsoleHost::emptyClipboard() {
    bitmap_.reset();
    text_.reset();
}

void ConsoleHost::statusLog(const std::string& text) {
    if (logFile_) logFile_->statusLog(text);
}

void ConsoleHost::consoleLine(const std::string& text) {
    out_ << text << std::endl;
}

}  // namespace nj::app
