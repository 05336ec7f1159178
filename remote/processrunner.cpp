/*
 * Starts programs with both output streams on one pipe and turns what they write into log lines.
 * start() adds a Child; each collect() then drains its pipe through take(), endLine() and
 * logLine() and polls for its end with reap(). A Child leaves the list once its process has ended
 * and its pipe is closed, two events that can come in either order. Output is read in collect()
 * alone, so it has to be called until pending() is false.
 */
#include "remote/processrunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

ProcessRunner::ProcessRunner(std::function<void(const std::string&)> output, OutputLimits limits)
    : output_(std::move(output)), limits_(limits) {}

ProcessRunner::~ProcessRunner() {
    // The programs go on without us; their output is no longer read.
    for (Child& child : children_) {
        if (child.outputFd >= 0) close(child.outputFd);
        // Reaps a program that has already ended; WNOHANG keeps a running one from holding up the
        // destructor.
        if (!child.exited) waitpid(child.pid, nullptr, WNOHANG);
    }
}

bool ProcessRunner::start(const std::vector<std::string>& argv, std::string& error) {
    if (argv.empty() || argv[0].empty()) {
        error = "no program named";
        return false;
    }
    int pipeFds[2];
    // Close-on-exec keeps the pipe ends out of programs started elsewhere in the process; the dup2
    // copies on stdout and stderr do not carry the flag.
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
    sigset_t signals;
    // A program inherits blocked and ignored signals; the empty mask and the default actions keep
    // ours from reaching it.
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&setup.attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&setup.attributes, &signals);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int result =
        posix_spawnp(&pid, args[0], &setup.actions, &setup.attributes, args.data(), environ);
    // Our copy of the write end must go, or read() would never report the end of output.
    close(pipeFds[1]);
    if (result != 0) {
        close(pipeFds[0]);
        error = std::strerror(result);
        return false;
    }
    // Without this, read() in drain() would block on a silent program.
    fcntl(pipeFds[0], F_SETFL, fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    Child child;
    child.pid = pid;
    child.outputFd = pipeFds[0];
    children_.push_back(std::move(child));
    return true;
}

namespace {

// Control characters (escape sequences, bells, carriage returns) would
// garble the log: they are shown as \xNN.
std::string printable(const std::string& line) {
    std::string text;
    text.reserve(line.size());
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        // Escape, 0x1B, becomes \x1B: 1 from the upper four bits, B from the lower four. Bytes
        // from 0x80 up pass unchanged, which keeps UTF-8 text readable.
        if (byte < 0x20 || byte == 0x7F) {
            static const char digits[] = "0123456789ABCDEF";
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 0xF];
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace

void ProcessRunner::logLine(Child& child, const std::string& line) {
    if (child.linesLogged > limits_.linesPerProgram) return;
    // With a limit of 20, counts 0 to 19 let a line through, 20 gives the note and the counter
    // rests at 21, so the note appears once.
    if (child.linesLogged++ == limits_.linesPerProgram) {
        output_(moreOutputText);
        return;
    }
    output_(printable(line));
}

void ProcessRunner::endLine(Child& child) {
    std::string line = std::move(child.partialLine);
    child.partialLine.clear();
    // take() has already logged the cut line; here its dropped rest ends.
    if (child.cuttingLine) {
        child.cuttingLine = false;
        return;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    logLine(child, line);
}

void ProcessRunner::take(Child& child, const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count;) {
        const char* newline = static_cast<const char*>(std::memchr(bytes + i, '\n', count - i));
        const std::size_t end = newline ? static_cast<std::size_t>(newline - bytes) : count;
        if (!child.cuttingLine) {
            // partialLine never grows past lineChars, so this cannot wrap below zero. With a limit
            // of 500, 498 characters held and 10 more before the newline, 2 are added, the line is
            // logged with "..." and 8 are dropped.
            const std::size_t room = limits_.lineChars - child.partialLine.size();
            child.partialLine.append(bytes + i, std::min(room, end - i));
            if (end - i > room) {
                logLine(child, child.partialLine + "...");
                child.partialLine.clear();
                child.cuttingLine = true;
            }
        }
        if (!newline) return;
        endLine(child);
        i = end + 1;
    }
}

// At most bytesPerCollect per call: the rest waits for the next one.
void ProcessRunner::drain(Child& child) {
    char buffer[4096];
    for (std::size_t total = 0; total < limits_.bytesPerCollect;) {
        // The loop condition keeps the requested size above zero; a read of zero bytes would
        // return 0 and look like the end of output.
        const ssize_t got =
            read(child.outputFd, buffer, std::min(sizeof buffer, limits_.bytesPerCollect - total));
        if (got > 0) {
            take(child, buffer, static_cast<std::size_t>(got));
            total += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // End of output: the program and everything it started closed it.
        if (!child.partialLine.empty() || child.cuttingLine) endLine(child);
        close(child.outputFd);
        child.outputFd = -1;
        return;
    }
}

bool ProcessRunner::reap(Child& child) {
    if (child.exited) return true;
    int status = 0;
    const pid_t done = waitpid(child.pid, &status, WNOHANG);
    // Zero means still running. A failed waitpid also counts as ended, without a status note, so
    // that it is not polled again.
    if (done == 0) return false;
    child.exited = true;
    if (done == child.pid && WIFEXITED(status) && WEXITSTATUS(status) != 0)
        output_("exited with status " + std::to_string(WEXITSTATUS(status)));
    if (done == child.pid && WIFSIGNALED(status))
        output_("ended by signal " + std::to_string(WTERMSIG(status)));
    return true;
}

void ProcessRunner::collect() {
    for (Child& child : children_) {
        // Reading first puts waiting lines, up to the byte limit, ahead of the exit note.
        if (child.outputFd >= 0) drain(child);
        reap(child);
    }
    // Programs started by the child may hold the pipe open after the child itself has ended.
    std::erase_if(children_, [](const Child& c) { return c.exited && c.outputFd < 0; });
}

}  // namespace nj::remote
