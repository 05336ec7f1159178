#pragma once
// A program started by a test, with its standard output read line by line
// within time limits.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace nj::test {

class ChildProcess {
  public:
    // environment: variables to set ("NAME", "value") or, with an empty
    // value, to remove. withErrors: standard error is read as output too.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::vector<std::pair<std::string, std::string>>& environment = {},
                 bool withErrors = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The next line of output; empty when none came within timeoutMs.
    std::string readLine(int timeoutMs);
    // The exit status; -1 when it has not ended within timeoutMs (it is then killed).
    int wait(int timeoutMs);

  private:
    pid_t pid_ = -1;
    int outputFd_ = -1;
    std::string buffer_;
};

}  // namespace nj::test
