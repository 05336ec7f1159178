#pragma once
// The driver's side of one transaction: send a request, wait (bounded) for
// its reply frame.
#include <cstdint>
#include <string>
#include <vector>

#include "remote/bridgeprotocol.h"
#include "remote/bridgestream.h"

namespace nj::remote {

enum class TransactionStatus {
    answered,  // a reply frame with the same code came back
    unsent,    // the request could not be written (no one at the other end)
    timedOut,  // no reply in time; the stream is still good
    failed,    // a wrong code, or the stream broke
};

struct TransactionResult {
    TransactionStatus status = TransactionStatus::failed;
    BridgeReply reply;
    bool ok() const { return status == TransactionStatus::answered; }
};

// The main program must have taken a request this long before the driver
// stops waiting, so that a reply to a request carried out in time is not
// lost on the way.
int bridgeReplyMarginMs(int timeoutMs);

// Sends request with its deadline set from timeoutMs and waits up to
// timeoutMs for the reply that carries its sequence number; replies to
// earlier requests that come late are skipped.
TransactionResult runTransaction(BridgeStream& stream, BridgeRequest request, int timeoutMs);
// The same on a stream that is kept after a request timed out: received holds
// the bytes read but not yet taken, so that a late reply that had come only
// in part when the wait ended is skipped whole by the next transaction.
TransactionResult runTransaction(BridgeStream& stream, BridgeRequest request, int timeoutMs,
                                 std::vector<std::uint8_t>& received);

}  // namespace nj::remote
