#pragma once
// Runs a capture sequence from timer 1, as the view does: a tick while a
// step is busy does nothing.
#include "capture/capturesequence.h"
#include "host/timers.h"

namespace nj::test {

struct CaptureTimer : host::TimerListener {
    capture::CaptureSequence* sequence = nullptr;
    void onTimer(int id) override {
        if (id == host::captureTimer && sequence && !sequence->stepBusy) sequence->step();
    }
};

}  // namespace nj::test
