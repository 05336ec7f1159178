#pragma once
// Runs one of the built programs as a child process, with the test's own
// HOME and XDG directories, the offscreen window platform and a time limit.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace nj::test {

struct ProgramRun {
    int exitCode = -1;  // -1 when it did not end by itself
    int endSignal = 0;  // the signal that ended it, if any
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Variables set for the child only ("NAME", "value").
using ProgramEnvironment = std::vector<std::pair<std::string, std::string>>;

class ProgramChild {
  public:
    ProgramChild(const std::string& program, const std::vector<std::string>& arguments,
                 const ProgramEnvironment& environment = {});
    ~ProgramChild();
    ProgramChild(const ProgramChild&) = delete;
    ProgramChild& operator=(const ProgramChild&) = delete;

    pid_t pid() const { return pid_; }
    // Waits for the end, at most limitMs; a child still running is killed.
    ProgramRun wait(int limitMs);

  private:
    pid_t pid_ = -1;
    std::string outPath_;
    std::string errPath_;
};

inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                             int limitMs = 120000) {
    return ProgramChild(program, arguments).wait(limitMs);
}

std::string readText(const std::string& path);

}  // namespace nj::test
