#pragma once
#include <string>

namespace nj::host {

// Receives the program's log lines (text only; the sink adds the time stamp).
class StatusLogSink {
  public:
    virtual ~StatusLogSink() = default;
    virtual void statusLog(const std::string& text) = 0;
};

}  // namespace nj::host
