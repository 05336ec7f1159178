// The pointer waits of the Qt host: a nested event loop that a press on the
// canvas, F8/F9, Escape or the time limit ends.
#include <QEventLoop>
#include <QTimer>

#include "app/qt/qthost.h"

namespace nj::qt {

// Lives on the stack of waitForPointer(); pointerWait_ points to it only while the loop runs.
struct QtHost::PointerWait {
    int mode = 0;
    bool drag = false;
    bool pressed = false;
    host::PointerEvent event;
    QEventLoop loop;
};

host::PointerEvent QtHost::waitForClick(int mode, std::int64_t limitMs) {
    return waitForPointer(mode, false, limitMs);
}

host::PointerEvent QtHost::waitForDrag(int mode, std::int64_t limitMs) {
    return waitForPointer(mode, true, limitMs);
}

host::PointerEvent QtHost::waitForPointer(int mode, bool drag, std::int64_t limitMs) {
    if (pointerWait_ || unattended_) return {};  // one pointer wait at a time; nobody to point
    PointerWait wait;
    wait.mode = mode;
    wait.drag = drag;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &wait.loop, [&wait] {
        // A drag pressed but not released in time is discarded, so a timeout returns the default
        // event.
        wait.event = {};
        wait.loop.quit();
    });
    // Capped to what a timer's int can hold: 3,000,000,000 ms becomes 2,147,483,647, about 24.8
    // days.
    limit.start(static_cast<int>(std::min<std::int64_t>(limitMs, 0x7fffffff)));
    pointerWait_ = &wait;
    // Requested after pointerWait_ is set, so painting already sees an active wait.
    requestRedraw(host::redrawFull);
    ++nestedWaits_;
    wait.loop.exec();
    --nestedWaits_;
    pointerWait_ = nullptr;
    return wait.event;
}

bool QtHost::pointerPressed(int x, int y) {
    if (!pointerWait_) return false;
    PointerWait& wait = *pointerWait_;
    // The release point starts at the press point; for a drag, pointerReleased() replaces it and
    // ends the loop.
    wait.event = {host::PointerAnswer::press, x, y, x, y};
    wait.pressed = true;
    if (!wait.drag) wait.loop.quit();
    return true;
}

void QtHost::pointerReleased(int x, int y) {
    // A release counts only after a press within this wait, since the button may have been held
    // down before it began.
    if (!pointerWait_ || !pointerWait_->drag || !pointerWait_->pressed) return;
    pointerWait_->event.releaseX = x;
    pointerWait_->event.releaseY = y;
    pointerWait_->loop.quit();
}

void QtHost::pointerKey(host::PointerAnswer key) {
    if (!pointerWait_) return;
    const bool includeKey =
        key == host::PointerAnswer::accept || key == host::PointerAnswer::reject;
    if (includeKey && pointerWait_->mode != host::modeIncludeOrSkip) return;
    pointerWait_->event = {key, 0, 0, 0, 0};
    pointerWait_->loop.quit();
}

}  // namespace nj::qt
