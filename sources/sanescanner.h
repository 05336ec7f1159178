#pragma once
// Still images from a SANE device: the devices present, and one acquisition
// read whole into a frame (8-bit grey or 24-bit BGR, top row first).
#include <functional>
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

enum class SaneOutcome { ok, failed, deviceGone, timedOut, cancelled };

// An open device; closed when the last holder lets go (a scan that did not
// end in time holds it until it does).
struct SaneDevice;

class SaneScanner {
  public:
    // How long a cancelled scan is given to end before the device is left
    // to it and counts as gone.
    static constexpr int cancelGraceMs = 3000;

    ~SaneScanner() { close(); }
    bool open(const std::string& name);
    void close();
    bool isOpen() const { return device_ != nullptr; }
    // Starts a scan and reads it whole on a worker thread, for at most
    // timeoutMs. Meanwhile wait() is called again and again on the calling
    // thread (it keeps the window going, for about its own slice of time);
    // when it returns false the scan is cancelled. The frame is only changed
    // when the scan came whole.
    SaneOutcome acquire(VideoFrame& into, int timeoutMs, const std::function<bool()>& wait);
    const std::string& error() const { return error_; }

  private:
    std::shared_ptr<SaneDevice> device_;
    std::string error_;
};

}  // namespace nj::sources
