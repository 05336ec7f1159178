#pragma once
// The main program's side of the bridge: answers one request.
#include "remote/bridgeprotocol.h"

namespace nj::remote {

class BridgeHandler {
  public:
    virtual ~BridgeHandler() = default;
    virtual BridgeReply handle(const BridgeRequest& request) = 0;
};

}  // namespace nj::remote
