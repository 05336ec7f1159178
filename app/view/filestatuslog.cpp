/*
 * Appends time-stamped lines to a log file and chooses where that file lives. Each entry is
 * stamped from the injected clock, formatted in local time and written through a file handle that
 * lasts for one call only. The path is chosen separately, by testing whether the program's
 * directory can be written and falling back to a state directory.
 */
#include "app/view/filestatuslog.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <unistd.h>

namespace nj::app {

std::string statusLogLine(const host::WallTime& time, const std::string& text) {
    std::tm local{};
    const std::time_t seconds = time.seconds;
    localtime_r(&seconds, &local);
    // The stamp takes 20 characters with a four-digit year, plus the terminating zero, so 32 bytes
    // leave room.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
    return stamp + text;
}

void FileStatusLog::statusLog(const std::string& text) {
    std::FILE* file = std::fopen(path_.c_str(), "a");
    if (!file) return;
    const std::string line = statusLogLine(clocks_.wallClock(), text) + "\n";
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

}  // namespace nj::app

namespace nj::app {

std::string defaultLogPath(const std::string& programPath) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path program = fs::absolute(programPath, error);
    // A bare name was found through PATH, not in the current directory.
    if (programPath.find('/') == std::string::npos) {
        // A successful read also clears an error left by the call above. A failed one leaves the
        // error set, which rules out the program's directory below.
        const fs::path running = fs::read_symlink("/proc/self/exe", error);
        if (!error) program = running.parent_path() / programPath;
    }
    const std::string logName = program.filename().string() + ".log";
    if (!error && access(program.parent_path().c_str(), W_OK) == 0)
        return (program.parent_path() / logName).string();
    fs::path state;
    // A variable that is set but empty counts as unset.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg)
        state = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        state = fs::path(home) / ".local" / "state";
    else
        state = fs::temp_directory_path();
    state /= "nightjar";
    fs::create_directories(state, error);
    return (state / logName).string();
}

}  // namespace nj::app
