/*
 * Turns requests and replies into byte frames and takes them off the front of a receive buffer
 * again. The encoders append the fields in the order in which takeRequest and takeReply read them
 * at fixed offsets, so a change on one side needs the same change on the other and in the frame
 * sizes of the header. Neither the buffer nor the output is touched until a frame is whole and
 * valid.
 */
#include "remote/bridgeprotocol.h"

#include <time.h>

#include <algorithm>
#include <array>

namespace nj::remote {

namespace {

constexpr std::array<std::uint8_t, 4> requestMagic{'N', 'J', 'r', 'q'};
constexpr std::array<std::uint8_t, 4> replyMagic{'N', 'J', 'r', 'p'};

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // Lowest byte first, whatever the byte order of the host: 0x12345678 goes out as 78 56 34 12.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t get32(const std::vector<std::uint8_t>& in, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | in[at + static_cast<std::size_t>(i)];
    return v;
}

bool hasMagic(const std::vector<std::uint8_t>& buffer, const std::array<std::uint8_t, 4>& magic) {
    // Compares only the bytes that have come: an empty buffer or a lone 'N' passes, while a wrong
    // first byte is noticed before a whole frame is there.
    const std::size_t n = std::min(buffer.size(), magic.size());
    return std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n),
                      magic.begin());
}

void dropFront(std::vector<std::uint8_t>& buffer, std::size_t n) {
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

std::int64_t bridgeClockMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::vector<std::uint8_t> encodeRequest(const BridgeRequest& request) {
    std::vector<std::uint8_t> out(requestMagic.begin(), requestMagic.end());
    put32(out, static_cast<std::uint32_t>(request.code));
    put32(out, static_cast<std::uint32_t>(request.argument));
    put32(out, request.sequence);
    const auto deadline = static_cast<std::uint64_t>(request.deadlineMs);
    put32(out, static_cast<std::uint32_t>(deadline));
    put32(out, static_cast<std::uint32_t>(deadline >> 32));
    return out;
}

std::vector<std::uint8_t> encodeReply(const BridgeReply& reply) {
    std::vector<std::uint8_t> out(replyMagic.begin(), replyMagic.end());
    // A text longer than maxReplyText goes out as an empty one, since takeReply would refuse the
    // whole frame for its length.
    const std::string text = reply.kind == ReplyKind::text && reply.text.size() <= maxReplyText
                                 ? reply.text
                                 : std::string{};
    put32(out, static_cast<std::uint32_t>(reply.code));
    put32(out, static_cast<std::uint32_t>(reply.kind));
    put32(out, static_cast<std::uint32_t>(reply.value));
    put32(out, reply.sequence);
    put32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

FrameStatus takeRequest(std::vector<std::uint8_t>& buffer, BridgeRequest& request) {
    if (!hasMagic(buffer, requestMagic)) return FrameStatus::malformed;
    if (buffer.size() < requestFrameBytes) return FrameStatus::incomplete;
    request.code = static_cast<std::int32_t>(get32(buffer, 4));
    request.argument = static_cast<std::int32_t>(get32(buffer, 8));
    request.sequence = get32(buffer, 12);
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    request.deadlineMs = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(get32(buffer, 20)) << 32) | get32(buffer, 16));
    dropFront(buffer, requestFrameBytes);
    return FrameStatus::complete;
}

FrameStatus takeReply(std::vector<std::uint8_t>& buffer, BridgeReply& reply) {
    if (!hasMagic(buffer, replyMagic)) return FrameStatus::malformed;
    if (buffer.size() < replyHeaderBytes) return FrameStatus::incomplete;
    const std::uint32_t kind = get32(buffer, 8);
    const std::uint32_t textBytes = get32(buffer, 20);
    // Checked before the cast to ReplyKind and before waiting for the text, so that an impossible
    // length is refused instead of waited for.
    if (kind > static_cast<std::uint32_t>(ReplyKind::text) || textBytes > maxReplyText)
        return FrameStatus::malformed;
    if (buffer.size() < replyHeaderBytes + textBytes) return FrameStatus::incomplete;
    reply.code = static_cast<std::int32_t>(get32(buffer, 4));
    reply.kind = static_cast<ReplyKind>(kind);
    reply.value = static_cast<std::int32_t>(get32(buffer, 12));
    reply.sequence = get32(buffer, 16);
    reply.text.assign(buffer.begin() + replyHeaderBytes,
                      buffer.begin() + static_cast<std::ptrdiff_t>(replyHeaderBytes + textBytes));
    // Bytes of a following frame stay for the next call: with a text of 10 bytes, 34 are removed.
    dropFront(buffer, replyHeaderBytes + textBytes);
    return FrameStatus::complete;
}

}  // namespace nj::remote
