// The wire form and one transaction over an in-memory stream that delivers
// bytes in pieces, late, or never.
#include "remote/bridgeprotocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

#include "remote/bridgeclient.h"
#include "remote/bridgesession.h"

namespace nj::remote {
namespace {

// Checks the encoding of requests and replies and then whole transactions, without a socket. The
// frame tests feed encoded bytes straight to the take functions. The transaction tests use
// SessionStream, whose write() passes the request to a real BridgeSession and queues the answer,
// which read() then hands out in small pieces. DoublingHandler stands behind the session and
// records which codes reached it.
TEST(BridgeProtocolTest, FramesRoundTripWhateverTheirSplit) {
    const BridgeReply replies[] = {BridgeReply::of(0, 640), BridgeReply::of(9, -1),
                                   BridgeReply::none(12),
                                   BridgeReply::ofText(bridgeLastImagePath, "/tmp/a b/x-001.fit")};
    for (const BridgeReply& sent : replies) {
        const std::vector<std::uint8_t> bytes = encodeReply(sent);
        std::vector<std::uint8_t> buffer;
        BridgeReply got;
        // The frame arrives one byte at a time, so each possible cut is tried: every prefix must
        // be reported as incomplete and only the last byte completes it.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            buffer.push_back(bytes[i]);
            const FrameStatus status = takeReply(buffer, got);
            ASSERT_EQ(status,
                      i + 1 < bytes.size() ? FrameStatus::incomplete : FrameStatus::complete);
        }
        EXPECT_EQ(got.code, sent.code);
        EXPECT_EQ(got.kind, sent.kind);
        EXPECT_EQ(got.value, sent.value);
        EXPECT_EQ(got.text, sent.text);
        // Taking a frame must also remove its bytes, or they would be read again as the start of
        // the next one.
        EXPECT_TRUE(buffer.empty());
    }
    std::vector<std::uint8_t> request = encodeRequest({9, 2500});
    ASSERT_EQ(request.size(), requestFrameBytes);
    BridgeRequest got;
    ASSERT_EQ(takeRequest(request, got), FrameStatus::complete);
    EXPECT_EQ(got.code, 9);
    EXPECT_EQ(got.argument, 2500);
}

TEST(BridgeProtocolTest, ForeignBytesAndOversizedTextsAreMalformed) {
    std::vector<std::uint8_t> garbage{'G', 'E', 'T', ' ', '/'};
    BridgeRequest request;
    // The five bytes must be refused at once; an answer of incomplete would leave the receiver
    // waiting for the rest of a frame that never comes.
    EXPECT_EQ(takeRequest(garbage, request), FrameStatus::malformed);

    std::vector<std::uint8_t> reply = encodeReply(BridgeReply::of(1, 2));
    reply[16] = 0xff;  // text length far beyond the limit
    reply[17] = 0xff;
    BridgeReply got;
    EXPECT_EQ(takeReply(reply, got), FrameStatus::malformed);
}

// Answers every request with its argument doubled; code 12 gets no answer.
class DoublingHandler : public BridgeHandler {
  public:
    BridgeReply handle(const BridgeRequest& r) override {
        // Recorded before the answer is chosen, so that code 12 shows up too although it gets no
        // value.
        handled.push_back(r.code);
        return r.code == 12 ? BridgeReply::none(r.code) : BridgeReply::of(r.code, 2 * r.argument);
    }
    std::vector<std::int32_t> handled;
};

// A stream whose far end is a session; a silent one never delivers the reply.
class SessionStream : public BridgeStream {
  public:
    explicit SessionStream(BridgeHandler& handler) : session(handler) {}
    // The session runs inside this call, so the reply is already pending when write returns. A
    // session that refuses the bytes makes the write fail.
    bool write(std::span<const std::uint8_t> bytes) override {
        std::vector<std::uint8_t> out;
        if (!session.receive(bytes, out)) return false;
        pending.insert(pending.end(), out.begin(), out.end());
        return true;
    }
    // Returns -1 for a closed stream, 0 when there is nothing to deliver, and otherwise the number
    // of bytes copied. With 20 bytes pending and a buffer of 8, a call delivers 3, so the caller
    // has to keep reading until the frame is complete.
    int read(std::span<std::uint8_t> buffer, int timeoutMs) override {
        if (closed) return -1;
        if (silent) {
            // Nothing arrives: the read waits out its time, as a socket's does.
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return 0;
        }
        // Hands out at most three bytes at a time, as a socket may.
        const std::size_t n = std::min<std::size_t>({buffer.size(), pending.size(), 3});
        for (std::size_t i = 0; i < n; ++i) {
            buffer[i] = pending.front();
            pending.pop_front();
        }
        return static_cast<int>(n);
    }
    BridgeSession session;
    std::deque<std::uint8_t> pending;
    bool closed = false;
    bool silent = false;
};

TEST(BridgeTransactionTest, RequestsAreAnsweredInPiecesAndUnansweredOnesSaySo) {
    DoublingHandler handler;
    SessionStream stream(handler);
    TransactionResult r = runTransaction(stream, {16, 21}, 1000);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.reply.kind, ReplyKind::value);
    EXPECT_EQ(r.reply.value, 42);

    // The same stream is used again, so bytes left over from the first reply would be delivered
    // ahead of this one. Having no answer is a successful transaction of kind none, not an error.
    r = runTransaction(stream, {12, 5}, 1000);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.reply.kind, ReplyKind::none);
    EXPECT_EQ(handler.handled, (std::vector<std::int32_t>{16, 12}));
}

TEST(BridgeTransactionTest, ASilentOrClosedPeerFailsInsteadOfHanging) {
    DoublingHandler handler;
    SessionStream silent(handler);
    silent.silent = true;
    // The silent stream sleeps through each read, so the 50 ms limit is what ends this
    // transaction.
    EXPECT_FALSE(runTransaction(silent, {0, 0}, 50).ok());

    SessionStream closed(handler);
    // Only read() looks at this flag: the request is still written and handled, and the failure
    // comes from reading the reply.
    closed.closed = true;
    EXPECT_FALSE(runTransaction(closed, {0, 0}, 1000).ok());
}

}  // namespace
}  // namespace nj::remote
