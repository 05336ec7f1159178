#pragma once
// An INDI telescope as the program's mount, used from the window thread:
// connecting and every wait for the telescope's answer keep the window
// going, end on Escape and have a time limit on the steady clock (the
// telescope works in real time whatever clock the window keeps).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "guiding/inditelescope.h"
#include "host/host.h"

namespace nj::guiding {

// How long the telescope may take to answer a request, and to connect.
inline constexpr int indiAnswerLimitMs = 3000;
inline constexpr int indiConnectLimitMs = 8000;

class IndiMount {
  public:
    explicit IndiMount(host::Host& host, std::function<std::uint64_t()> escapeCount = {})
        : host_(host), escapeCount_(std::move(escapeCount)) {}

    // Connects to the telescope unless it is connected to this one already;
    // false when the server or the telescope did not answer in time, or on
    // Escape.
    bool connect(const std::string& server, const std::string& device);
    bool connected() const { return telescope_ && telescope_->connected(); }
    void disconnect() { telescope_.reset(); }
    // Null while not connected.
    IndiTelescope* telescope() { return connected() ? telescope_.get() : nullptr; }

    // Waits until the request is answered at least as far as `wanted`
    // (accepted: the telescope took it; done: it finished), refused, the
    // server lost, the limit passed (pending) or Escape (pending). A slew
    // the telescope reported on but never began is refused at the limit.
    IndiAnswer await(const IndiRequest& request, IndiAnswer wanted, int limitMs);

  private:
    bool escaped(std::uint64_t before) const { return escapeCount_ && escapeCount_() != before; }

    host::Host& host_;
    std::function<std::uint64_t()> escapeCount_;
    std::unique_ptr<IndiTelescope> telescope_;
    std::string server_;
    std::string device_;
};

// Asks the server for its telescopes on a thread of its own while the
// window goes on; false when the server did not answer.
bool listIndiTelescopes(host::Host& host, const std::string& server,
                        std::vector<std::string>& names);

}  // namespace nj::guiding
