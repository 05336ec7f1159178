#include "ports/timelimitedcall.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

namespace nj::ports {

namespace {

void wakeUp(int) {}

// The handler does nothing: its only effect is that a sleeping call returns
// with EINTR. It stays installed, so that a signal still queued after the
// timer is gone never meets the default action (which ends the process).
int wakeSignal() {
    static const int signal = [] {
        const int number = SIGRTMIN + 4;
        struct sigaction action {};
        action.sa_handler = wakeUp;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the call must come back
        sigaction(number, &action, nullptr);
        return number;
    }();
    return signal;
}

timespec millisecondsSpec(int ms) {
    return timespec{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
}

}  // namespace

int callWithTimeLimit(int limitMs, const std::function<int()>& call) {
    const int signal = wakeSignal();
    sigset_t wake, previousMask;
    sigemptyset(&wake);
    sigaddset(&wake, signal);
    pthread_sigmask(SIG_UNBLOCK, &wake, &previousMask);

    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = signal;
    event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
    timer_t timer{};
    const bool timed = timer_create(CLOCK_MONOTONIC, &event, &timer) == 0;
    if (timed) {
        // Fires at the limit, then every 10 ms, in case the first signal comes
        // before the call sleeps.
        itimerspec timing{millisecondsSpec(10), millisecondsSpec(limitMs)};
        timer_settime(timer, 0, &timing, nullptr);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    int result = 0;
    for (;;) {
        result = call();
        if (result != -1 || errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            errno = ETIMEDOUT;
            break;
        }
    }
    const int error = errno;
    if (timed) timer_delete(timer);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    errno = error;
    return result;
}

}  // namespace nj::ports
