#pragma once
// The driver's side of one transaction: send a request, wait (bounded) for
// its reply frame.
#include <string>

#include "remote/bridgeprotocol.h"
#include "remote/bridgestream.h"

namespace nj::remote {

enum class TransactionStatus {
    answered,  // a reply frame with the same code came back
    unsent,    // the request could not be written (no one at the other end)
    failed,    // no reply in time, a wrong code, or the stream broke
};

struct TransactionResult {
    TransactionStatus status = TransactionStatus::failed;
    BridgeReply reply;
    bool ok() const { return status == TransactionStatus::answered; }
};

// After a failure the stream may hold a late reply: the caller drops it.
TransactionResult runTransaction(BridgeStream& stream, const BridgeRequest& request, int timeoutMs);

}  // namespace nj::remote
