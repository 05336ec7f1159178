#pragma once
#include <string>

namespace nj::host {

// The terminal of a run that nobody watches (no display): progress and
// notices for whoever started it. A host with a window shows nothing.
class Console {
  public:
    virtual ~Console() = default;
    virtual void consoleLine(const std::string& text) = 0;
    // True when nobody is at the window to answer a message box.
    virtual bool unattended() const = 0;
};

}  // namespace nj::host
