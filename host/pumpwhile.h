#pragma once
// A call that may take a while (a network peer, a camera library) runs on a
// thread of its own while the window's events go on.
#include <atomic>
#include <functional>
#include <thread>

#include "host/clocks.h"
#include "host/timers.h"

namespace nj::host {

// Runs work on its own thread and pumps the window's events every pollMs
// until it has ended. eachTurn, if given, runs before every pump: it may ask
// the work to give up (Escape, a limit); the work must then end by itself.
inline void runWhilePumping(EventLoop& loop, const Clocks& clocks,
                            const std::function<void()>& work,
                            const std::function<void()>& eachTurn = {}, int pollMs = 20) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done) {
        if (eachTurn) eachTurn();
        loop.pumpMessagesUntil(clocks.processClockMs() + pollMs);
    }
    worker.join();
}

}  // namespace nj::host
