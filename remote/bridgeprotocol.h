#pragma once
// The wire form between nightjar and nightjar-ascom: one request of
// (code, 32-bit argument) in, one reply out. A reply either carries the
// code and a 32-bit result, says that the request has no answer, or (for
// the image-path request only) carries a short text. All integers are
// little-endian; each frame starts with four magic bytes so that a stray
// writer is noticed at once.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nj::remote {

enum BridgeCode : std::int32_t {
    bridgeImageWidth = 0,
    bridgeImageHeight = 1,
    bridgeCameraConnected = 2,
    bridgeConnect = 3,
    bridgeDisconnect = 4,
    bridgeImageReady = 5,
    bridgeLastExposure = 6,
    bridgeAbort = 7,
    bridgeSetupDialog = 8,
    bridgeStartLight = 9,
    bridgeStartDark = 10,
    bridgeStopExposure = 11,
    bridgeReserved = 12,
    bridgeColourMode = 13,
    bridgeColourOn = 14,
    bridgeColourOff = 15,
    bridgePixelWidth = 16,
    bridgePixelHeight = 17,
    bridgeCameraState = 18,
    // The path of the FITS file the capture sequence saved last (text reply).
    bridgeLastImagePath = 19,
};

struct BridgeRequest {
    std::int32_t code = 0;
    std::int32_t argument = 0;
};

enum class ReplyKind : std::uint32_t { none = 0, value = 1, text = 2 };

struct BridgeReply {
    std::int32_t code = 0;
    ReplyKind kind = ReplyKind::none;
    std::int32_t value = 0;
    std::string text;

    static BridgeReply none(std::int32_t code) { return {code, ReplyKind::none, 0, {}}; }
    static BridgeReply of(std::int32_t code, std::int32_t value) {
        return {code, ReplyKind::value, value, {}};
    }
    static BridgeReply ofText(std::int32_t code, std::string text) {
        return {code, ReplyKind::text, 0, std::move(text)};
    }
};

inline constexpr std::size_t requestFrameBytes = 12;
inline constexpr std::size_t replyHeaderBytes = 20;
// Longest text a reply carries (a path).
inline constexpr std::size_t maxReplyText = 4096;

std::vector<std::uint8_t> encodeRequest(const BridgeRequest& request);
std::vector<std::uint8_t> encodeReply(const BridgeReply& reply);

// Result of taking one frame from the front of a receive buffer.
enum class FrameStatus { incomplete, complete, malformed };

// On complete the frame's bytes are removed from buffer.
FrameStatus takeRequest(std::vector<std::uint8_t>& buffer, BridgeRequest& request);
FrameStatus takeReply(std::vector<std::uint8_t>& buffer, BridgeReply& reply);

}  // namespace nj::remote
