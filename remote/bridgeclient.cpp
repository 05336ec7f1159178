/*
 * Sends one request over a stream and gathers bytes until a whole reply frame with the same
 * sequence number can be taken from them. One clock reading fixes both the end of the wait and the
 * earlier deadline sent with the request. The result starts out as failed, so the returns after a
 * read error or a malformed frame set nothing.
 */
#include "remote/bridgeclient.h"

#include <algorithm>
#include <array>

namespace nj::remote {

int bridgeReplyMarginMs(int timeoutMs) {
    // A quarter of a short limit, at most 250 ms: 400 gives 100, 5000 gives 250.
    return std::min(250, timeoutMs / 4);
}

TransactionResult runTransaction(BridgeStream& stream, BridgeRequest request, int timeoutMs) {
    std::vector<std::uint8_t> received;
    return runTransaction(stream, request, timeoutMs, received);
}

TransactionResult runTransaction(BridgeStream& stream, BridgeRequest request, int timeoutMs,
                                 std::vector<std::uint8_t>& received) {
    TransactionResult result;
    const std::int64_t giveUp = bridgeClockMs() + timeoutMs;
    request.deadlineMs = giveUp - bridgeReplyMarginMs(timeoutMs);
    if (!stream.write(encodeRequest(request))) {
        result.status = TransactionStatus::unsent;
        return result;
    }
    std::array<std::uint8_t, 512> chunk{};
    for (;;) {
        const std::int64_t left = giveUp - bridgeClockMs();
        if (left <= 0) {
            result.status = TransactionStatus::timedOut;
            return result;
        }
        // Waits only for the time left, so skipped late replies do not lengthen the whole wait.
        const int n = stream.read(chunk, static_cast<int>(left));
        if (n < 0) return result;
        received.insert(received.end(), chunk.begin(), chunk.begin() + n);
        for (;;) {
            const FrameStatus status = takeReply(received, result.reply);
            if (status == FrameStatus::malformed) return result;
            if (status == FrameStatus::incomplete) break;
            if (result.reply.sequence != request.sequence) continue;  // a late one
            if (result.reply.code == request.code) result.status = TransactionStatus::answered;
            return result;
        }
    }
}

}  // namespace nj::remote
