/*
 * Turns a termination signal into an ordinary callback in the Qt event loop. The constructor opens
 * a pipe, installs the handler and watches the read end; the destructor takes all of it down. The
 * handler finds the pipe through descriptors shared by the whole process, so only one object at a
 * time can be active.
 */
#include "app/qt/quitsignals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <QSocketNotifier>

namespace nj::qt {

namespace {

int pipeFds[2] = {-1, -1};
// SIGHUP: the terminal was closed or the user logged out.
constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onQuitSignal(int) {
    // write() may change errno while the interrupted code still needs it.
    const int saved = errno;
    const char byte = 1;
    if (pipeFds[1] >= 0) (void)!::write(pipeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    if (pipeFds[0] >= 0) return;  // one instance at a time
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : quitSignals) sigaction(number, &action, nullptr);
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::readSignal);
}

QuitSignals::~QuitSignals() {
    if (!notifier_) return;
    // The handlers go first, so no later signal writes to a closed descriptor.
    for (int number : quitSignals) signal(number, SIG_DFL);
    delete notifier_;
    for (int& fd : pipeFds) {
        ::close(fd);
        fd = -1;
    }
}

void QuitSignals::readSignal() {
    char bytes[16];
    // Drains the bytes of several signals into one callback; the non-blocking read ends the loop.
    while (::read(pipeFds[0], bytes, sizeof bytes) > 0) {
    }
    if (onSignal_) onSignal_();
}

}  // namespace nj::qt
