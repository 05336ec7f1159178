#pragma once
// The main program's side of one connection: collects request bytes, hands
// each complete request to the handler and gives back the reply frame.
// Every request gets exactly one frame back; for codes without an answer
// the frame says so, which stands for the send having been delivered.
#include <cstdint>
#include <span>
#include <vector>

#include "remote/bridgehandler.h"

namespace nj::remote {

class BridgeSession {
  public:
    explicit BridgeSession(BridgeHandler& handler) : handler_(handler) {}

    // Appends to out the replies of the requests completed by bytes. False
    // when the bytes are not requests (the connection is then closed).
    bool receive(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);

  private:
    BridgeHandler& handler_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace nj::remote
