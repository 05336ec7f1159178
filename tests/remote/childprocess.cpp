/*
 * Starts a program with its standard output joined to a pipe, so that a test can follow it line by
 * line without risk of hanging. Reading gathers chunks in a buffer until a full line is there or
 * the time is up. Waiting polls for the end and kills a child that overruns. Once the child is
 * collected its id is cleared, so a later wait returns -1 and the destructor does not collect it
 * twice.
 */
#include "tests/remote/childprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace nj::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::pair<std::string, std::string>>& environment,
                           bool withErrors) {
    int output[2];
    // On failure pid_ stays -1 and started() is false. Close-on-exec keeps the pipe's own
    // descriptors out of the new program, while the copies made by dup2 stay open across exec.
    if (argv.empty() || pipe2(output, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(output[1], STDOUT_FILENO);
        if (withErrors) dup2(output[1], STDERR_FILENO);
        for (const auto& [name, value] : environment) {
            if (value.empty()) {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached when execv fails. The child must not return into the test program it was forked
        // from; the parent sees status 127.
        _exit(127);
    }
    // While the parent held a write end too, reading would not report the end of output after the
    // child exits.
    close(output[1]);
    outputFd_ = output[0];
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) wait(0);
    if (outputFd_ >= 0) close(outputFd_);
}

std::string ChildProcess::readLine(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::size_t newline = buffer_.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        pollfd wait{outputFd_, POLLIN, 0};
        char chunk[256];
        // An unfinished line stays in the buffer for the next call. An empty result can also be an
        // empty line.
        if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) != 1) return {};
        const ssize_t got = read(outputFd_, chunk, sizeof chunk);
        if (got <= 0) return {};
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }
}

int ChildProcess::wait(int timeoutMs) {
    if (pid_ <= 0) return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // A child ended by a signal gives 128 plus its number, for example 139 for signal 11.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
}

}  // namespace nj::test
