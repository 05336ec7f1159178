#pragma once
// Starts programs without a shell (posix_spawn) and without waiting for
// them; collects what they write on stdout and stderr, line by line, and
// reaps them when they end. Everything runs on the caller's thread.
#include <sys/types.h>
#include <functional>
#include <string>
#include <vector>

namespace nj::remote {

class ProcessRunner {
  public:
    // Each line a started program writes goes to output; so does the note
    // that one ended with a status other than 0.
    explicit ProcessRunner(std::function<void(const std::string&)> output);
    ~ProcessRunner();
    ProcessRunner(const ProcessRunner&) = delete;
    ProcessRunner& operator=(const ProcessRunner&) = delete;

    // argv[0] is a path, or a name looked up in PATH. Standard input is
    // /dev/null. False with errno's text in error when it cannot start.
    bool start(const std::vector<std::string>& argv, std::string& error);
    // Reads what is waiting and reaps programs that ended. Never blocks.
    void collect();
    // Some started program has not ended or its output is not all read.
    bool pending() const { return !children_.empty(); }

  private:
    struct Child {
        pid_t pid = -1;
        int outputFd = -1;
        std::string partialLine;
        bool exited = false;
    };
    void drain(Child& child);
    bool reap(Child& child);

    std::function<void(const std::string&)> output_;
    std::vector<Child> children_;
};

}  // namespace nj::remote
