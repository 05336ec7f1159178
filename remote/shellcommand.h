#pragma once
// The shell command on completion: run from Script > Shell > Test and after
// every captured frame while it is enabled. It is started without a shell
// and not waited for; what it writes goes to the log.
#include <string>

#include "host/host.h"
#include "remote/processrunner.h"
#include "remote/shellsettings.h"

namespace nj::remote {

// The name by which commands call the starter program.
inline constexpr const char* starterCommandName = "NJstarter";

class ShellCommand {
  public:
    // starterPath replaces a leading "NJstarter"; empty leaves it to PATH.
    ShellCommand(host::Host& host, ShellSettings& settings, std::string starterPath);

    // Script > Shell > Test: a command that cannot start is shown in a message.
    void runFromMenu();
    // After a captured frame while enabled: a command that cannot start is
    // logged, once per capture sequence.
    void runAfterFrame();
    void captureStarted() { failureReported_ = false; }

    // Picks up output and ended programs; true while some are still pending.
    bool collect();

  private:
    // False when the command could not be started; the message text and
    // the reason then.
    bool start(std::string& failureText, std::string& reason);

    host::Host& host_;
    ShellSettings& settings_;
    std::string starterPath_;
    ProcessRunner runner_;
    bool failureReported_ = false;
};

// "The executable with path:\n...\nwith arguments:\n...\ndid not succeed."
std::string shellFailureText(const std::string& commandLine);

}  // namespace nj::remote
