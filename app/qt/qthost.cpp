/*
 * Carries out the program's requests for timers, waits, clocks and window changes with Qt. A tick
 * of one of the five timers goes through dispatchTimer(), which drops it during a sleep, then
 * offers it to the filter and last to the listener. Waits run event loops of their own and count
 * themselves in nestedWaits_, which inNestedWait() reports. Window requests are passed to the
 * HostWindow; until one is set they have no effect, except that the redraw hint is kept and
 * quitting still works.
 */
#include "app/qt/qthost.h"

#include "app/qt/documentviewer.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>

namespace nj::qt {

namespace {

// Needs the application object to exist, so a host with an empty log path must be created after
// it.
std::string programPath() {
    return QCoreApplication::applicationFilePath().toStdString();
}

}  // namespace

// The log receives *this while the members declared after it, the timers among them, are not yet
// constructed.
QtHost::QtHost(std::string logPath)
    : log_(logPath.empty() ? app::defaultLogPath(programPath()) : std::move(logPath), *this) {
    registerStandardDialogs(dialogs_);
    for (int i = 0; i < timerCount; ++i) {
        timers_[i] = std::make_unique<QTimer>();
        // Qt's default coarse timers may be off by 5 percent, 50 ms in a second.
        timers_[i]->setTimerType(Qt::PreciseTimer);
        // Callers count timers from 1 to 5, the array from 0 to 4.
        const int id = i + 1;
        QObject::connect(timers_[i].get(), &QTimer::timeout, [this, id] { dispatchTimer(id); });
    }
}

QtHost::~QtHost() {
    // Override cursors belong to the application, so any left pushed would outlast the host.
    for (auto& timer : timers_) timer->stop();
    while (waitCursors_ > 0) popWaitCursor();
}

QWidget* QtHost::parent() const {
    return window_ ? window_->dialogParent() : nullptr;
}

// ---------------------------------------------------------------- timers ---

bool QtHost::startTimer(int id, int periodMs) {
    // A period of 0 is accepted: the timer then fires on each pass of the event loop.
    if (id < 1 || id > timerCount || periodMs < 0) return false;
    QTimer& timer = *timers_[id - 1];
    timer.start(periodMs);  // restarts a running timer with the new period
    return timer.isActive();
}

void QtHost::stopTimer(int id) {
    if (id >= 1 && id <= timerCount) timers_[id - 1]->stop();
}

bool QtHost::timerActive(int id) const {
    return id >= 1 && id <= timerCount && timers_[id - 1]->isActive();
}

int QtHost::timerPeriod(int id) const {
    return id >= 1 && id <= timerCount ? timers_[id - 1]->interval() : 0;
}

// The sleep check comes first, so the filter does not see the dropped ticks either.
void QtHost::dispatchTimer(int id) {
    if (sleeping_ > 0) return;  // a sleep dispatches no ticks; the timer fires again
    if (timerFilter_ && timerFilter_(id)) return;
    if (listener_) listener_->onTimer(id);
}

// ----------------------------------------------------------------- waits ---

int QtHost::runModalLoop() {
    QEventLoop loop;
    modalLoops_.push_back(&loop);
    ++nestedWaits_;
    const int code = loop.exec();
    --nestedWaits_;
    modalLoops_.pop_back();
    return code;
}

// Ends the innermost loop only; without a running loop the call is ignored.
void QtHost::endModalLoop(int code) {
    if (!modalLoops_.empty()) modalLoops_.back()->exit(code);
}

namespace {

// Runs the window's events for remainingMs in a loop of its own.
void runEventsFor(std::int64_t remainingMs, QEventLoop::ProcessEventsFlags flags) {
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The time must fit an int, which allows about 24 days.
    deadline.start(static_cast<int>(remainingMs));
    loop.exec(flags);
}

}  // namespace

void QtHost::pumpMessagesUntil(std::int64_t deadlineClockMs) {
    const std::int64_t remaining = deadlineClockMs - processClockMs();
    ++nestedWaits_;
    // A deadline already past still handles the pending events once, whereas sleepUntil() returns
    // at once. Timer ticks are delivered during this wait.
    if (remaining <= 0) {
        QCoreApplication::processEvents();
    } else {
        runEventsFor(remaining, QEventLoop::AllEvents);
    }
    --nestedWaits_;
}

// The window thread never stops in a system sleep: the window keeps being
// painted, while input and the program's timer ticks wait until afterwards.
void QtHost::sleepUntil(std::int64_t deadlineClockMs) {
    const std::int64_t remaining = deadlineClockMs - processClockMs();
    if (remaining <= 0) return;
    ++sleeping_;
    ++nestedWaits_;
    // Input is held back, not lost; it is delivered once a loop accepts it again.
    runEventsFor(remaining, QEventLoop::ExcludeUserInputEvents);
    --nestedWaits_;
    --sleeping_;
}

// ---------------------------------------------------------------- clocks ---

host::WallTime QtHost::wallClock() const {
    // For example, 1700000000123 ms becomes 1700000000 s and 123 ms.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    return host::WallTime{static_cast<std::time_t>(ms / 1000), static_cast<int>(ms % 1000)};
}

// A steady clock, so setting the system time does not shift a wait. Its zero point is arbitrary:
// deadlines must be computed from this same clock.
std::int64_t QtHost::processClockMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---------------------------------------------------------------- window ---

void QtHost::setWindowTitle(const std::string& title) {
    if (window_) window_->showTitle(title);
}

void QtHost::setStatusField(const std::string& text) {
    if (window_) window_->showStatusField(text);
}

void QtHost::requestRedraw(int hint) {
    lastHint_ = hint;
    if (window_) window_->redraw(hint);
}

void QtHost::pushWaitCursor() {
    ++waitCursors_;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtHost::popWaitCursor() {
    // Keeps an extra pop from removing an override cursor that this host did not set.
    if (waitCursors_ == 0) return;
    --waitCursors_;
    QGuiApplication::restoreOverrideCursor();
}

void QtHost::focusView() {
    if (window_) window_->focusCanvas();
}

void QtHost::fitWindowToImage(int imageWidth, int imageHeight) {
    if (window_) window_->fitToImage(imageWidth, imageHeight);
}

void QtHost::requestQuit() {
    if (window_) {
        window_->quit();
    } else {
        // Queued, so that it also works before the event loop starts, when a direct quit() would
        // have no effect.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    }
}

bool QtHost::openDocument(const std::string& path) {
    return documentOpener_ ? documentOpener_(path) : startDocumentViewer(path);
}

void QtHost::statusLog(const std::string& text) {
    log_.statusLog(text);
}

void QtHost::consoleLine(const std::string& text) {
    if (!unattended_) return;
    std::fprintf(stdout, "%s\n", text.c_str());
    // Lets a reader on a pipe see each line at once.
    std::fflush(stdout);
}

}  // namespace nj::qt
