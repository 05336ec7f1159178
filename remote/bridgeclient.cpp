/*
 * Sends one request and collects bytes until they form a reply frame, the time runs out or the
 * stream fails. The status becomes answered only when the reply carries the request's code; the
 * other exits after sending leave it at its initial value.
 */
#include "remote/bridgeclient.h"

#include <array>
#include <chrono>

namespace nj::remote {

TransactionResult runTransaction(BridgeStream& stream, const BridgeRequest& request,
                                 int timeoutMs) {
    TransactionResult result;
    if (!stream.write(encodeRequest(request))) {
        result.status = TransactionStatus::unsent;
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::uint8_t> received;
    std::array<std::uint8_t, 512> chunk{};
    for (;;) {
        // One deadline, started after the write, covers the whole reply, so bytes that trickle in
        // do not extend the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return result;
        const int n = stream.read(chunk, static_cast<int>(left.count()));
        if (n < 0) return result;
        received.insert(received.end(), chunk.begin(), chunk.begin() + n);
        // Tries all bytes gathered so far, so a frame may arrive split over several reads.
        const FrameStatus status = takeReply(received, result.reply);
        if (status == FrameStatus::malformed) return result;
        if (status == FrameStatus::complete) {
            if (result.reply.code == request.code) result.status = TransactionStatus::answered;
            return result;
        }
    }
}

}  // namespace nj::remote
