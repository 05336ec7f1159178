#pragma once
// The log file: one line per entry, "%Y/%m/%d %H:%M:%S " and the text.
#include <string>

#include "host/clocks.h"
#include "host/statuslog.h"

namespace nj::app {

// The line as written, time stamp included, without the line break.
std::string statusLogLine(const host::WallTime& time, const std::string& text);

class FileStatusLog : public host::StatusLogSink {
  public:
    FileStatusLog(std::string path, const host::Clocks& clocks)
        : path_(std::move(path)), clocks_(clocks) {}
    // Opens the file for each line and closes it again, so nothing is lost
    // when the program ends abruptly; a file that cannot be opened is ignored.
    void statusLog(const std::string& text) override;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    const host::Clocks& clocks_;
};

}  // namespace nj::app

namespace nj::app {

// The log file beside the program ("<program>.log"), or in the user's state
// directory ($XDG_STATE_HOME/nightjar) when the program's directory cannot be
// written, as for an installed program. A bare program name (argv[0] of a
// program started through PATH) stands for the running program's file.
std::string defaultLogPath(const std::string& programPath);

}  // namespace nj::app
