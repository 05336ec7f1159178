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

// Bytes go in one at a time, so a frame of n bytes must give incomplete n - 1 times and complete
// on the last byte. takeReply also has to remove the frame it took, which is why the buffer is
// empty afterwards.
TEST(BridgeProtocolTest, FramesRoundTripWhateverTheirSplit) {
    const BridgeReply replies[] = {BridgeReply::of(0, 640), BridgeReply::of(9, -1),
                                   BridgeReply::none(12),
                                   BridgeReply::ofText(bridgeLastImagePath, "/tmp/a b/x-001.fit")};
    for (const BridgeReply& sent : replies) {
        const std::vector<std::uint8_t> bytes = encodeReply(sent);
        std::vector<std::uint8_t> buffer;
        BridgeReply got;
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
        EXPECT_TRUE(buffer.empty());
    }
    // The braces fill code, argument, sequence and deadlineMs in that order. The last two are
    // chosen for their width: 0xfffffffe does not fit a signed 32-bit number, and 0x123456789ab
    // cut to 32 bits would come back as 0x456789ab.
    std::vector<std::uint8_t> request = encodeRequest({9, 2500, 0xfffffffe, 0x123456789ab});
    ASSERT_EQ(request.size(), requestFrameBytes);
    BridgeRequest got;
    ASSERT_EQ(takeRequest(request, got), FrameStatus::complete);
    EXPECT_EQ(got.code, 9);
    EXPECT_EQ(got.argument, 2500);
    EXPECT_EQ(got.sequence, 0xfffffffeu);
    EXPECT_EQ(got.deadlineMs, 0x123456789ab);
}

TEST(BridgeProtocolTest, ForeignBytesAndOversizedTextsAreMalformed) {
    // Five foreign bytes must be malformed rather than incomplete, or a receiver would go on
    // waiting for the rest of a frame that is not one.
    std::vector<std::uint8_t> garbage{'G', 'E', 'T', ' ', '/'};
    BridgeRequest request;
    EXPECT_EQ(takeRequest(garbage, request), FrameStatus::malformed);

    std::vector<std::uint8_t> reply = encodeReply(BridgeReply::of(1, 2));
    reply[20] = 0xff;  // text length far beyond the limit
    reply[21] = 0xff;
    BridgeReply got;
    // Apart from the two length bytes the frame is a valid one. The answer must again be
    // malformed, since incomplete would have the reader collect bytes up to the claimed length.
    EXPECT_EQ(takeReply(reply, got), FrameStatus::malformed);
}

// Answers every request with its argument doubled; code 12 gets no answer.
class DoublingHandler : public BridgeHandler {
  public:
    BridgeReply handle(const BridgeRequest& r) override {
        // The code is recorded before the answer is chosen, so code 12 appears in handled although
        // its reply carries no value.
        handled.push_back(r.code);
        return r.code == 12 ? BridgeReply::none(r.code) : BridgeReply::of(r.code, 2 * r.argument);
    }
    std::vector<std::int32_t> handled;
};

// A stream whose far end is a session; a silent one never delivers the reply.
class SessionStream : public BridgeStream {
  public:
    explicit SessionStream(BridgeHandler& handler) : session(handler) {}
    // The session runs inside the write: the replies lie in pending before it returns, and read
    // merely hands them out. Bytes the session rejects show up as a failed write.
    bool write(std::span<const std::uint8_t> bytes) override {
        std::vector<std::uint8_t> out;
        if (!session.receive(bytes, out)) return false;
        pending.insert(pending.end(), out.begin(), out.end());
        return true;
    }
    int read(std::span<std::uint8_t> buffer, int timeoutMs) override {
        // The return value has three meanings: -1 for a closed stream, 0 when nothing has arrived,
        // otherwise the number of bytes delivered.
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
        // With nothing pending, n is 0 and the read returns at once; just the silent stream waits
        // out the timeout.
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
    // Sequence and deadline are left at their defaults here. The reply 2 * 21 = 42 has to be put
    // together from reads of at most three bytes.
    TransactionResult r = runTransaction(stream, {16, 21}, 1000);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.reply.kind, ReplyKind::value);
    EXPECT_EQ(r.reply.value, 42);

    // A reply without a value is still a reply: the transaction is ok and the kind says none. The
    // caller can thus tell "not answered" from a peer that has gone away.
    r = runTransaction(stream, {12, 5}, 1000);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.reply.kind, ReplyKind::none);
    // Both requests reached the handler once and in order, so reading a reply in pieces does not
    // send the request again.
    EXPECT_EQ(handler.handled, (std::vector<std::int32_t>{16, 12}));
}

TEST(BridgeTransactionTest, ASilentOrClosedPeerFailsInsteadOfHanging) {
    DoublingHandler handler;
    SessionStream silent(handler);
    silent.silent = true;
    // The silent stream sleeps through the time it is given, so the short limit of 50 ms keeps the
    // test quick.
    EXPECT_FALSE(runTransaction(silent, {0, 0}, 50).ok());

    SessionStream closed(handler);
    closed.closed = true;
    // Here the first read returns -1 straight away, so the failure does not depend on the time
    // limit.
    EXPECT_FALSE(runTransaction(closed, {0, 0}, 1000).ok());
}

TEST(BridgeSessionTest, ARequestPastItsDeadlineIsNeitherCarriedOutNorAnswered) {
    DoublingHandler handler;
    std::int64_t now = 10'000;
    // The session takes its clock as a function, so the test holds the time at 10000 and can place
    // deadlines exactly around it.
    BridgeSession session(handler, [&] { return now; });
    std::vector<std::uint8_t> bytes;
    // The deadlines cover three cases at time 10000: 9999 has passed, 10000 is just still in time,
    // and 0 stands for no deadline.
    for (const BridgeRequest& r : {BridgeRequest{9, 1, 1, 9'999}, BridgeRequest{16, 2, 2, 10'000},
                                   BridgeRequest{0, 3, 3, 0}}) {
        const std::vector<std::uint8_t> frame = encodeRequest(r);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    std::vector<std::uint8_t> out;
    // The three frames arrive in a single call. Dropping the expired one is not an error of the
    // stream, so receive still returns true and goes on to the frames behind it.
    ASSERT_TRUE(session.receive(bytes, out));
    EXPECT_EQ(handler.handled, (std::vector<std::int32_t>{16, 0}))
        << "the expired start is dropped";
    BridgeReply reply;
    ASSERT_EQ(takeReply(out, reply), FrameStatus::complete);
    // The first reply in the output belongs to request 2, with 2 * 2 = 4 as its value; request 1
    // left no reply, not even an empty one.
    EXPECT_EQ(reply.sequence, 2u);
    EXPECT_EQ(reply.value, 4);
    ASSERT_EQ(takeReply(out, reply), FrameStatus::complete);
    EXPECT_EQ(reply.sequence, 3u);
    EXPECT_TRUE(out.empty());
}

// A peer whose reply to an earlier, abandoned request arrives first.
class LateReplyStream : public BridgeStream {
  public:
    bool write(std::span<const std::uint8_t> bytes) override {
        std::vector<std::uint8_t> frame(bytes.begin(), bytes.end());
        BridgeRequest r;
        EXPECT_EQ(takeRequest(frame, r), FrameStatus::complete);
        sent.push_back(r);
        BridgeReply late = BridgeReply::of(r.code, 111);
        // Both replies have the same code, so the sequence number is what tells the late one from
        // the right one. The values 111 and 222 show which was taken.
        late.sequence = r.sequence - 1;
        BridgeReply right = BridgeReply::of(r.code, 222);
        right.sequence = r.sequence;
        for (const BridgeReply& reply : {late, right}) {
            const std::vector<std::uint8_t> encoded = encodeReply(reply);
            pending.insert(pending.end(), encoded.begin(), encoded.end());
        }
        return true;
    }
    int read(std::span<std::uint8_t> buffer, int) override {
        const std::size_t n = std::min(buffer.size(), pending.size());
        std::copy_n(pending.begin(), n, buffer.begin());
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        return static_cast<int>(n);
    }
    std::vector<BridgeRequest> sent;
    std::vector<std::uint8_t> pending;
};

TEST(BridgeTransactionTest, ALateReplyToAnEarlierRequestIsSkipped) {
    LateReplyStream stream;
    // The clock is read before the transaction and again after it, so the two bounds below enclose
    // the deadline however long the call takes.
    const std::int64_t before = bridgeClockMs();
    // The request has sequence 8, so the late reply carries 7. Its deadline goes in as 0, and the
    // checks below show that runTransaction fills it in before sending.
    const TransactionResult r = runTransaction(stream, {6, 0, 8, 0}, 2000);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.reply.value, 222);
    ASSERT_EQ(stream.sent.size(), 1u);
    // Nightjar must take the request a little before the driver stops waiting.
    EXPECT_GE(stream.sent[0].deadlineMs, before + 2000 - bridgeReplyMarginMs(2000));
    EXPECT_LE(stream.sent[0].deadlineMs, bridgeClockMs() + 2000 - bridgeReplyMarginMs(2000));
}

// A peer that answers late: the reply to the first request has come only in
// part when the driver stops waiting; the rest comes before the reply to the
// next request, on the same stream.
class SplitLateReplyStream : public BridgeStream {
  public:
    bool write(std::span<const std::uint8_t> bytes) override {
        std::vector<std::uint8_t> frame(bytes.begin(), bytes.end());
        BridgeRequest r;
        EXPECT_EQ(takeRequest(frame, r), FrameStatus::complete);
        // The value tells which request a reply belongs to: 100 for sequence 1, 200 for sequence
        // 2.
        BridgeReply reply = BridgeReply::of(r.code, static_cast<std::int32_t>(100 * r.sequence));
        reply.sequence = r.sequence;
        const std::vector<std::uint8_t> encoded = encodeReply(reply);
        // held is filled by the first write and not cleared by the second, so this peer serves two
        // requests and no more.
        if (held.empty()) {
            // The first reply: a few bytes now, the rest held back.
            pending.assign(encoded.begin(), encoded.begin() + 7);
            held.assign(encoded.begin() + 7, encoded.end());
        } else {
            pending.insert(pending.end(), held.begin(), held.end());
            pending.insert(pending.end(), encoded.begin(), encoded.end());
        }
        return true;
    }
    int read(std::span<std::uint8_t> buffer, int timeoutMs) override {
        // Once the first seven bytes are read the stream sleeps out each timeout, which drives the
        // first transaction to its time limit.
        if (pending.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return 0;
        }
        const std::size_t n = std::min(buffer.size(), pending.size());
        std::copy_n(pending.begin(), n, buffer.begin());
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        return static_cast<int>(n);
    }
    std::vector<std::uint8_t> pending;
    std::vector<std::uint8_t> held;
};

TEST(BridgeTransactionTest, ALateReplyThatCameInPartsIsSkippedByTheNextRequest) {
    SplitLateReplyStream stream;
    // The same buffer goes to both transactions. It keeps the seven bytes of the first reply after
    // the timeout; without them the second transaction would start reading in the middle of a
    // frame.
    std::vector<std::uint8_t> received;
    EXPECT_EQ(runTransaction(stream, {6, 0, 1, 0}, 50, received).status,
              TransactionStatus::timedOut);
    // The rest of reply 1 completes the frame begun in the buffer. That reply is skipped for its
    // sequence number, and the 200 of sequence 2 is returned.
    const TransactionResult r = runTransaction(stream, {6, 0, 2, 0}, 2000, received);
    ASSERT_TRUE(r.ok()) << "the stream is still good";
    EXPECT_EQ(r.reply.value, 200);
    EXPECT_TRUE(received.empty());
}

}  // namespace
}  // namespace nj::remote
