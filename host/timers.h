#pragma once
// Window timers 1..5 and the nested message loops of long operations.
#include <cstdint>

namespace nj::host {

enum TimerId : int {
    captureTimer = 1,      // capture step, splash, AVI countdown
    twainButtonTimer = 2,  // presses the TWAIN capture button
    oneShotTimer = 3,      // default script start, script waits
    clipboardTimer = 4,    // clipboard control polling
    backgroundTimer = 5,   // picks up finished transfers and the output of started programs
};

// Completion codes that end a nested wait.
enum WaitCode : int {
    waitClickFirst = 3,  // 3..8: a left click in the interaction mode of that number
    waitRedrawn = 7,     // the view was redrawn / a waited-for capture ended
    waitTimeUp = 9,
};

class TimerListener {
  public:
    virtual ~TimerListener() = default;
    virtual void onTimer(int id) = 0;
};

class Timers {
  public:
    virtual ~Timers() = default;
    // Starting a running timer again restarts it with the new period.
    // False when the platform refuses the timer.
    virtual bool startTimer(int id, int periodMs) = 0;
    virtual void stopTimer(int id) = 0;
    virtual void setTimerListener(TimerListener* listener) = 0;
};

class EventLoop {
  public:
    virtual ~EventLoop() = default;
    // Runs the nested modal loop until endModalLoop() is called; returns its code.
    virtual int runModalLoop() = 0;
    virtual void endModalLoop(int code) = 0;
    // Dispatches waiting messages (timer ticks, input) and returns no later
    // than deadlineClockMs of the process clock. Window-close requests that
    // arrive meanwhile are dropped.
    virtual void pumpMessagesUntil(std::int64_t deadlineClockMs) = 0;
    // Waits until the process clock reaches the deadline without dispatching
    // input or timer ticks (a window host still keeps its window painted).
    // Nothing ends it early: long waits pump messages instead.
    virtual void sleepUntil(std::int64_t deadlineClockMs) = 0;
};

// Runs nested loops until the expected code arrives; other codes loop again.
inline void waitForCode(EventLoop& loop, int expected) {
    while (loop.runModalLoop() != expected) {
    }
}

}  // namespace nj::host
