/*
 * Forks a child that gives up root before it runs the check, and brings the verdict back as the
 * child's exit status: 0 passed, 1 failed, and a third code for a child that could not become a
 * normal user.
 */
#include "tests/ports/normaluser.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nj::test {

namespace {

constexpr uid_t nobody = 65534;
constexpr int cannotDropExit = 77;

bool becomeNormalUser() {
    if (geteuid() != 0) return true;
    // The order matters: once setuid has given root away, the process may no longer change its
    // groups, so those go first.
    return setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0 &&
           geteuid() == nobody && setuid(0) != 0;  // and there is no way back
}

}  // namespace

NormalUserChild::NormalUserChild(const std::function<bool()>& check) {
    pid_ = fork();
    if (pid_ == 0) {
        if (!becomeNormalUser()) _exit(cannotDropExit);
        // _exit skips the exit handlers and stream buffers that fork copied from the parent, which
        // would otherwise run or be flushed twice.
        _exit(check() ? 0 : 1);
    }
}

NormalUserChild::~NormalUserChild() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

ChildOutcome NormalUserChild::wait() {
    if (pid_ <= 0) return ChildOutcome::impossible;
    int status = 0;
    const pid_t done = waitpid(pid_, &status, 0);
    // The child is reaped and its number may be used again, so the destructor must not signal it.
    // A second wait() then answers impossible.
    pid_ = -1;
    if (done < 0 || !WIFEXITED(status)) return ChildOutcome::failed;
    if (WEXITSTATUS(status) == cannotDropExit) return ChildOutcome::impossible;
    return WEXITSTATUS(status) == 0 ? ChildOutcome::passed : ChildOutcome::failed;
}

}  // namespace nj::test
