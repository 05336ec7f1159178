/*
 * Spawns programs with posix_spawnp and gathers their output through one pipe per program, without
 * blocking the caller. start() gives the program the write end as stdout and stderr and keeps the
 * read end in children_. After that collect() has to be called again and again, since it is what
 * delivers lines and notes to output_ and reaps ended programs. An entry leaves children_ once its
 * pipe has reached end of file and its process has been waited for, which can happen in either
 * order.
 */
#include "remote/processrunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace nj::remote {

namespace {

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

}  // namespace

ProcessRunner::ProcessRunner(std::function<void(const std::string&)> output)
    : output_(std::move(output)) {}

ProcessRunner::~ProcessRunner() {
    // The programs go on without us; their output is no longer read.
    for (Child& child : children_) {
        if (child.outputFd >= 0) close(child.outputFd);
        // WNOHANG keeps the destructor from waiting on a running program; one that has already
        // ended is reaped here.
        if (!child.exited) waitpid(child.pid, nullptr, WNOHANG);
    }
}

bool ProcessRunner::start(const std::vector<std::string>& argv, std::string& error) {
    if (argv.empty() || argv[0].empty()) {
        error = "no program named";
        return false;
    }
    int pipeFds[2];
    // O_CLOEXEC closes both original ends at exec, while the copies that dup2 makes on descriptors
    // 1 and 2 lack the flag and stay open in the program.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, pipeFds[1], STDERR_FILENO);
    // The program gets none of our other files.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    // Blocked and ignored signals survive exec, so the program is given an empty mask and default
    // handling instead of whatever this process has set.
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&setup.attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&setup.attributes, &signals);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // The pointers borrow from argv, which outlives the spawn call; the null pointer marks the end
    // of the list.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so the text below comes from result and not
    // from errno.
    const int result =
        posix_spawnp(&pid, args[0], &setup.actions, &setup.attributes, args.data(), environ);
    // The parent has to drop its write end, or read would never report end of file and the child
    // would stay pending for good.
    close(pipeFds[1]);
    if (result != 0) {
        close(pipeFds[0]);
        error = std::strerror(result);
        return false;
    }
    // Only the read end becomes non-blocking; the program's own writes still wait when the pipe is
    // full.
    fcntl(pipeFds[0], F_SETFL, fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    children_.push_back(Child{pid, pipeFds[0], {}, false});
    return true;
}

void ProcessRunner::drain(Child& child) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(child.outputFd, buffer, sizeof buffer);
        if (got > 0) {
            child.partialLine.append(buffer, static_cast<std::size_t>(got));
            std::size_t newline;
            // A read may stop in mid-line: with "ab" kept and "c\nd" read, "abc" goes out and "d"
            // waits for the next read.
            while ((newline = child.partialLine.find('\n')) != std::string::npos) {
                output_(child.partialLine.substr(0, newline));
                child.partialLine.erase(0, newline + 1);
            }
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // The pipe is empty but still has a writer, so the descriptor and the partial line are
        // kept for the next call.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // End of output: the program and everything it started closed it.
        if (!child.partialLine.empty()) output_(child.partialLine);
        child.partialLine.clear();
        close(child.outputFd);
        child.outputFd = -1;
        return;
    }
}

bool ProcessRunner::reap(Child& child) {
    if (child.exited) return true;
    int status = 0;
    const pid_t done = waitpid(child.pid, &status, WNOHANG);
    if (done == 0) return false;
    // Also reached when waitpid fails; the child then counts as ended without a note, so that its
    // entry can still be removed.
    child.exited = true;
    if (done == child.pid && WIFEXITED(status) && WEXITSTATUS(status) != 0)
        output_("exited with status " + std::to_string(WEXITSTATUS(status)));
    if (done == child.pid && WIFSIGNALED(status))
        output_("ended by signal " + std::to_string(WTERMSIG(status)));
    return true;
}

void ProcessRunner::collect() {
    for (Child& child : children_) {
        // Draining first puts the lines already waiting ahead of the note on how the program
        // ended.
        if (child.outputFd >= 0) drain(child);
        reap(child);
    }
    std::erase_if(children_, [](const Child& c) { return c.exited && c.outputFd < 0; });
}

}  // namespace nj::remote
