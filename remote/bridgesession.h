#pragma once
// The main program's side of one connection: collects request bytes, hands
// each complete request to the handler and gives back the reply frame.
// Every request gets exactly one frame back; for codes without an answer
// the frame says so, which stands for the send having been delivered. A
// request whose deadline has passed (the driver gave up on it while this
// program did not run) is dropped unanswered and not carried out.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "remote/bridgehandler.h"

namespace nj::remote {

class BridgeSession {
  public:
    // clock reads the time the deadlines are compared with.
    explicit BridgeSession(BridgeHandler& handler,
                           std::function<std::int64_t()> clock = bridgeClockMs)
        : handler_(handler), clock_(std::move(clock)) {}

    // Appends to out the replies of the requests completed by bytes. False
    // when the bytes are not requests (the connection is then closed).
    bool receive(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);

  private:
    BridgeHandler& handler_;
    std::function<std::int64_t()> clock_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace nj::remote
