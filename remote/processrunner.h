#pragma once
// Starts programs without a shell (posix_spawn) and without waiting for
// them; collects what they write on stdout and stderr, line by line, and
// reaps them when they end. Everything runs on the caller's thread, and
// each collect() reads a bounded amount, so a program that writes without
// end never holds the caller up, and its lines are cut and counted so that
// it cannot flood the log.
#include <sys/types.h>
#include <functional>
#include <string>
#include <vector>

namespace nj::remote {

struct OutputLimits {
    std::size_t lineChars = 500;          // a longer line is cut and ends in "..."
    int linesPerProgram = 20;             // further lines are read and dropped
    std::size_t bytesPerCollect = 65536;  // read from each program per collect()
};

inline constexpr const char* moreOutputText = "more output not logged";

class ProcessRunner {
  public:
    // Each line a started program writes goes to output, its control
    // characters shown as \xNN; so does the note that one ended with a
    // status other than 0.
    explicit ProcessRunner(std::function<void(const std::string&)> output,
                           OutputLimits limits = {});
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
        bool cuttingLine = false;  // the line was cut; the rest of it is dropped
        int linesLogged = 0;
        bool exited = false;
    };
    void drain(Child& child);
    void take(Child& child, const char* bytes, std::size_t count);
    void endLine(Child& child);
    void logLine(Child& child, const std::string& line);
    bool reap(Child& child);

    std::function<void(const std::string&)> output_;
    OutputLimits limits_;
    std::vector<Child> children_;
};

}  // namespace nj::remote
