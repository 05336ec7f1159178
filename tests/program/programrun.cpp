/*
 * Forks a child whose stdout and stderr go to two scratch files, then gathers its end and output.
 * The constructor starts it, wait() polls until it ends or the limit passes, and the destructor
 * kills a child nobody waited for and deletes the files. A positive pid_ marks a child not yet
 * reaped; wait() resets it, so a second wait() returns a default result.
 */
#include "tests/program/programrun.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace nj::test {

namespace {

// The pid separates concurrent test processes, the counter calls within one: the first child gets
// "-1.out" and "-2.err".
std::string scratchPath(const char* what) {
    static int counter = 0;
    return (std::filesystem::temp_directory_path() /
            ("nj-program-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + what))
        .string();
}

}  // namespace

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

ProgramChild::ProgramChild(const std::string& program, const std::vector<std::string>& arguments,
                           const ProgramEnvironment& environment)
    : outPath_(scratchPath(".out")), errPath_(scratchPath(".err")) {
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    pid_ = fork();
    // The parent leaves here, also when fork failed with -1.
    if (pid_ != 0) return;
    const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Set after the default platform so that the caller's QT_QPA_PLATFORM, such as "xcb", wins.
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    _exit(127);
}

ProgramChild::~ProgramChild() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove(outPath_, ignored);
    std::filesystem::remove(errPath_, ignored);
}

ProgramRun ProgramChild::wait(int limitMs) {
    ProgramRun run;
    if (pid_ <= 0) return run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        // Checked only after waitpid, so a child found ended is not counted as timed out.
        if (std::chrono::steady_clock::now() >= deadline) {
            run.timedOut = true;
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    if (!run.timedOut && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.endSignal = WTERMSIG(status);
    run.out = readText(outPath_);
    run.err = readText(errPath_);
    return run;
}

}  // namespace nj::test
