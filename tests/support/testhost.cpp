/*
 * Simulates a host on a virtual clock that moves only when a run, wait or sleep method moves it.
 * The waiting methods share one cycle: nextDue finds the earliest timer or event, nowMs_ moves up
 * to it, and dispatchDue delivers what is due, whose callbacks may call back into the host.
 * Prompts take their answers from the front of queues, so a test must queue an answer before the
 * code under test asks for it.
 */
#include "tests/support/testhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace nj::test {

namespace {
// 2026-12-15 21:30:00 UTC: a night at the telescope.
constexpr std::time_t defaultWallStart = 1797370200;
// A nested loop that nothing ends within this much virtual time is a test fault.
constexpr std::int64_t modalLoopLimitMs = 48LL * 3600 * 1000;
}  // namespace

TestHost::TestHost() : wallStart_(defaultWallStart) {}

int TestHost::timerPeriod(int id) const {
    auto it = timers_.find(id);
    return it == timers_.end() ? 0 : it->second.periodMs;
}

bool TestHost::logged(const std::string& line) const {
    return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
}

// The listener is asked before the text is stored, and both lists grow together, so messages[i]
// and messageOrigins[i] belong to the same box. An unscripted box is no failure: it answers Yes
// where Yes is offered, otherwise Ok.
host::MessageResult TestHost::messageBox(const host::MessageBoxRequest& request) {
    messageOrigins.push_back(messageListener_ ? messageListener_->messageShown(request)
                                              : std::string());
    messages.push_back(request.text);
    if (messageAnswers_.empty()) {
        return request.buttons == host::MessageButtons::YesNo ||
                       request.buttons == host::MessageButtons::YesNoCancel
                   ? host::MessageResult::Yes
                   : host::MessageResult::Ok;
    }
    host::MessageResult answer = messageAnswers_.front();
    messageAnswers_.pop_front();
    return answer;
}

// A scripted nullopt plays the user cancelling. An empty queue also returns nullopt but fails the
// test.
std::optional<std::vector<std::string>> TestHost::openFileDialog(
    const host::FileDialogRequest& request) {
    fileDialogs.push_back(request);
    if (openAnswers_.empty()) {
        ADD_FAILURE() << "unexpected open-file dialog \"" << request.title << "\"";
        return std::nullopt;
    }
    auto answer = openAnswers_.front();
    openAnswers_.pop_front();
    return answer;
}

std::optional<std::string> TestHost::saveFileDialog(const host::FileDialogRequest& request) {
    fileDialogs.push_back(request);
    if (saveAnswers_.empty()) {
        ADD_FAILURE() << "unexpected save-file dialog \"" << request.title << "\"";
        return std::nullopt;
    }
    auto answer = saveAnswers_.front();
    saveAnswers_.pop_front();
    return answer;
}

bool TestHost::runDialog(host::DialogModel& dialog) {
    dialogCaptions.emplace_back(dialog.caption());
    // The window program shows only the records of the list.
    if (!app::DialogRecords::holds(typeid(dialog))) {
        ADD_FAILURE() << "dialog \"" << dialog.caption()
                      << "\" is not in the list of dialog records (app/view/dialogrecords.h)";
        return false;
    }
    if (dialogAnswers_.empty()) {
        ADD_FAILURE() << "unexpected dialog \"" << dialog.caption() << "\"";
        return false;
    }
    DialogAnswer answer = dialogAnswers_.front();
    dialogAnswers_.pop_front();
    // The handler casts the dialog to its own record type without a check, so the exact dynamic
    // type must match first. A mismatched script is already used up by then.
    if (answer.type != std::type_index(typeid(dialog))) {
        ADD_FAILURE() << "dialog \"" << dialog.caption() << "\" answered by a script for "
                      << answer.type.name();
        return false;
    }
    return answer.handler(dialog);
}

// Starting a running timer replaces its period and deadline. The first tick comes one full period
// from now: at 500 ms with period 200 it is due at 700.
bool TestHost::startTimer(int id, int periodMs) {
    if (std::find(refusedTimers_.begin(), refusedTimers_.end(), id) != refusedTimers_.end())
        return false;
    timers_[id] = Timer{periodMs, nowMs_ + periodMs};
    return true;
}

void TestHost::stopTimer(int id) {
    timers_.erase(id);
}

void TestHost::requestRedraw(int hint) {
    redraws.push_back(hint);
    if (!drawView || drawPending_) return;
    drawPending_ = true;
    schedule(nowMs_, [this] {
        // Cleared before drawing, so a redraw requested from inside drawView schedules another
        // draw instead of being lost.
        drawPending_ = false;
        if (drawView) drawView();
    });
}

void TestHost::schedule(std::int64_t atMs, std::function<void()> action) {
    events_.push_back(Event{atMs, std::move(action)});
}

bool TestHost::nextDue(std::int64_t limitMs, std::int64_t& dueMs) const {
    bool found = false;
    // Starting from the limit and comparing with <= lets an entry due exactly at limitMs count.
    dueMs = limitMs;
    for (const auto& [id, timer] : timers_) {
        if (timer.dueMs <= dueMs) {
            dueMs = timer.dueMs;
            found = true;
        }
    }
    for (const Event& event : events_) {
        if (event.atMs <= dueMs) {
            dueMs = event.atMs;
            found = true;
        }
    }
    return found;
}

void TestHost::dispatchDue() {
    for (;;) {
        // Scheduled events first: they stand for input that arrived earlier.
        auto event = std::find_if(events_.begin(), events_.end(),
                                  [&](const Event& e) { return e.atMs <= nowMs_; });
        if (event != events_.end()) {
            // The action is moved out and its entry erased first, because it may call schedule(),
            // which can reallocate events_ and invalidate the iterator.
            auto action = std::move(event->action);
            events_.erase(event);
            action();
            continue;
        }
        int dueId = 0;
        std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
        // Timers are visited by ascending id and the comparison is strict, so of two timers due at
        // the same time the lower id ticks first.
        for (const auto& [id, timer] : timers_) {
            if (timer.dueMs <= nowMs_ && timer.dueMs < earliest) {
                earliest = timer.dueMs;
                dueId = id;
            }
        }
        if (dueId == 0) return;
        // The next deadline is set before the listener runs, so a stop or restart from inside
        // onTimer holds. With period 100, a tick due at 100 but delivered at 350 is next due at
        // max(200, 351) = 351.
        Timer& timer = timers_[dueId];
        // Like a window timer, a late tick is not repeated to catch up.
        timer.dueMs = std::max(timer.dueMs + timer.periodMs, nowMs_ + 1);
        timerTicks.emplace_back(nowMs_, dueId);
        if (listener_) listener_->onTimer(dueId);
    }
}

void TestHost::runFor(std::int64_t ms) {
    const std::int64_t end = nowMs_ + ms;
    std::int64_t due = 0;
    while (nextDue(end, due)) {
        // After sleepUntil a deadline can lie in the past; the clock must not go back to it.
        nowMs_ = std::max(nowMs_, due);
        dispatchDue();
    }
    nowMs_ = std::max(nowMs_, end);
}

// The clock stays at the last delivery instead of moving on to the limit.
void TestHost::runUntilIdle(std::int64_t maxMs) {
    const std::int64_t end = nowMs_ + maxMs;
    std::int64_t due = 0;
    while ((!timers_.empty() || !events_.empty()) && nextDue(end, due)) {
        nowMs_ = std::max(nowMs_, due);
        dispatchDue();
    }
    if (!timers_.empty()) ADD_FAILURE() << "timers still running after " << maxMs << " ms";
}

int TestHost::runModalLoop() {
    modalCodes_.emplace_back();
    // Callbacks may run further nested loops that grow modalCodes_, so this loop keeps its index,
    // which stays valid when the vector reallocates.
    const std::size_t level = modalCodes_.size() - 1;
    const std::int64_t limit = nowMs_ + modalLoopLimitMs;
    std::int64_t due = 0;
    while (!modalCodes_[level]) {
        if (!nextDue(limit, due)) {
            ADD_FAILURE() << "nested wait that nothing can end";
            modalCodes_.pop_back();
            return -1;
        }
        nowMs_ = std::max(nowMs_, due);
        dispatchDue();
    }
    const int code = *modalCodes_[level];
    modalCodes_.pop_back();
    return code;
}

// Only the innermost loop gets the code, and it returns once the current dispatch is finished.
// Without a loop the call does nothing.
void TestHost::endModalLoop(int code) {
    if (!modalCodes_.empty()) modalCodes_.back() = code;
}

// Delivers at most one due moment and may return before the deadline, so a caller that wants the
// full wait must call it repeatedly.
void TestHost::pumpMessagesUntil(std::int64_t deadlineClockMs) {
    std::int64_t due = 0;
    if (nextDue(deadlineClockMs, due)) {
        nowMs_ = std::max(nowMs_, due);
        dispatchDue();
    } else {
        nowMs_ = std::max(nowMs_, deadlineClockMs);
    }
}

// Nothing is delivered during a sleep; timers that fell due tick late at the next dispatch.
void TestHost::sleepUntil(std::int64_t deadlineClockMs) {
    nowMs_ = std::max(nowMs_, deadlineClockMs);
}

host::WallTime TestHost::wallClock() const {
    return host::WallTime{wallStart_ + static_cast<std::time_t>(nowMs_ / 1000),
                          static_cast<int>(nowMs_ % 1000)};
}

void TestHost::queuePointer(host::PointerEvent event, std::int64_t afterMs) {
    queuePointer([event](int) { return event; }, afterMs);
}

void TestHost::queuePointer(std::function<host::PointerEvent(int mode)> answer,
                            std::int64_t afterMs) {
    pointerAnswers_.push_back({std::move(answer), afterMs});
}

host::PointerEvent TestHost::waitForClick(int mode, std::int64_t limitMs) {
    clickWaits.push_back({mode, combiningInProgress});
    const std::int64_t limit = nowMs_ + limitMs;
    while (!pointerAnswers_.empty()) {
        PointerAnswer next = std::move(pointerAnswers_.front());
        pointerAnswers_.pop_front();
        // The delay is cut to the time left, and an answer that reaches the limit is used up
        // without effect. With a limit of 1500, a passed-over key after 1000 leaves 500, so a
        // click queued with 1000 is lost.
        runFor(std::min(next.afterMs, limit - nowMs_));
        if (nowMs_ >= limit) break;
        host::PointerEvent event = next.answer(mode);
        const bool key = event.answer == host::PointerAnswer::accept ||
                         event.answer == host::PointerAnswer::reject;
        if (key && mode != host::modeIncludeOrSkip) continue;
        return event;
    }
    runFor(limit - nowMs_);
    return {};
}

}  // namespace nj::test
