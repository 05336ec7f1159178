#pragma once
// The shell command run after every captured frame, and the serial port
// kept for external control.
#include <string>

namespace nj::remote {

inline constexpr const char* defaultShellCommand = "NJstarter /winctc /tour";

struct ShellSettings {
    std::string shellCommand = defaultShellCommand;
    bool shellEnabled = false;
};

struct ExternalPortSettings {
    int externalPort = -1;  // 0..7 = COM1..COM8, -1 none chosen
    bool externalPortEnabled = false;
};

}  // namespace nj::remote
