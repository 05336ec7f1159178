#pragma once
// The wire form between nightjar and nightjar-ascom: one request of
// (code, 32-bit argument) in, one reply out. A reply either carries the
// code and a 32-bit result, says that the request has no answer, or (for
// the image-path request only) carries a short text. All integers are
// little-endian; each frame starts with four magic bytes so that a stray
// writer is noticed at once.
//
// Each request carries a running number, which its reply repeats, and the
// time (the system's monotonic clock, shared by both programs) after which
// it must not be carried out any more: a driver that gave up waiting never
// has its request done later, and a late reply is told apart from the
// answer to the next request.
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
    // The FITS file of the exposure the driver asked for (text reply, empty
    // until its image is ready).
    bridgeLastImagePath = 19,
    // When the last exposure made began, ISO 8601 UTC (text reply).
    bridgeLastExposureStart = 20,
    // How far the exposure under way is, 0..100.
    bridgePercentCompleted = 21,
    // The largest value a pixel of an image can have: frames per image times
    // the full scale of one frame.
    bridgeMaxAdu = 22,
};

// Replies to the start requests (9 and 10).
enum StartReply : std::int32_t {
    startNoCamera = 0,
    startPosted = 1,
    startBusy = 2,           // a capture runs already (window, script, another driver)
    startCannotTime = 3,     // the camera cannot be given this exposure time
    startNotSavingFits = 4,  // captures save no FITS file, so no image would come
};

struct BridgeRequest {
    std::int32_t code = 0;
    std::int32_t argument = 0;
    std::uint32_t sequence = 0;
    // Milliseconds of bridgeClockMs(); 0: no limit.
    std::int64_t deadlineMs = 0;
};

// The monotonic clock both programs read the deadlines on.
std::int64_t bridgeClockMs();

enum class ReplyKind : std::uint32_t { none = 0, value = 1, text = 2 };

struct BridgeReply {
    std::int32_t code = 0;
    ReplyKind kind = ReplyKind::none;
    std::int32_t value = 0;
    std::string text;
    std::uint32_t sequence = 0;  // that of the request answered

    static BridgeReply none(std::int32_t code) { return {code, ReplyKind::none, 0, {}}; }
    static BridgeReply of(std::int32_t code, std::int32_t value) {
        return {code, ReplyKind::value, value, {}, 0};
    }
    static BridgeReply ofText(std::int32_t code, std::string text) {
        return {code, ReplyKind::text, 0, std::move(text), 0};
    }
};

inline constexpr std::size_t requestFrameBytes = 24;
inline constexpr std::size_t replyHeaderBytes = 24;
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
