#pragma once
// Runs a capture sequence from timer 1, as the view does: a tick while a
// step is busy does nothing. Timer 2 presses the TWAIN capture button.
#include "capture/capturesequence.h"
#include "host/timers.h"

namespace nj::test {

struct CaptureTimer : host::TimerListener {
    capture::CaptureSequence* sequence = nullptr;
    void onTimer(int id) override {
        if (id == host::captureTimer && sequence && !sequence->stepBusy) sequence->step();
        if (id == host::twainButtonTimer && sequence) sequence->twainButtonTick();
    }
};

}  // namespace nj::test
