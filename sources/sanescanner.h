#pragma once
// Still images from a SANE device: the devices present, and one acquisition
// read whole into a frame (8-bit grey or 24-bit BGR, top row first).
#include <memory>
#include <string>
#include <vector>

#include "sources/v4l2pixels.h"

namespace nj::sources {

struct SaneDeviceInfo {
    std::string name;   // what sane_open takes ("test:0")
    std::string label;  // vendor and model, for people
};

// Keeps the SANE library started while any holder lives.
class SaneSession {
  public:
    SaneSession();
    ~SaneSession();
    SaneSession(const SaneSession&) = delete;
    SaneSession& operator=(const SaneSession&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};

std::vector<SaneDeviceInfo> listSaneDevices();

enum class SaneOutcome { ok, failed, deviceGone, timedOut };

class SaneScanner {
  public:
    ~SaneScanner() { close(); }
    bool open(const std::string& name);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    // Starts a scan and reads it whole, for at most timeoutMs; the frame is
    // only changed when the scan came whole.
    SaneOutcome acquire(VideoFrame& into, int timeoutMs);
    const std::string& error() const { return error_; }

  private:
    std::unique_ptr<SaneSession> session_;
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace nj::sources
