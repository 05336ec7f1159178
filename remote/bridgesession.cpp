/*
 * Gathers received bytes in a buffer that outlives the call, handles each whole request in order
 * and appends its reply to out. False means a malformed frame; replies to requests before it are
 * already in out.
 */
#include "remote/bridgesession.h"

namespace nj::remote {

bool BridgeSession::receive(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    for (;;) {
        BridgeRequest request;
        const FrameStatus status = takeRequest(buffer_, request);
        if (status == FrameStatus::malformed) return false;
        if (status == FrameStatus::incomplete) return true;
        // A request past its deadline is dropped without a reply; 0 means no limit.
        if (request.deadlineMs != 0 && clock_() > request.deadlineMs) continue;
        BridgeReply answer = handler_.handle(request);
        answer.sequence = request.sequence;
        const std::vector<std::uint8_t> reply = encodeReply(answer);
        out.insert(out.end(), reply.begin(), reply.end());
    }
}

}  // namespace nj::remote
