/*
 * Answers a request by reading the state in the context, changing it, or calling one of its
 * actions. Codes with a result return it straight from the switch; commands without one, and
 * unknown codes, break out to the shared reply that says there is no answer. Setup and exposure
 * start are only queued here, so the reply does not wait for them to run.
 */
#include "remote/bridgerequests.h"

namespace nj::remote {

namespace {

// A camera in the sense of the bridge: a VfW, WDM or TWAIN source.
bool cameraConnected(BridgeContext& c) {
    // An artemis source counts as not connected here: starting an exposure then answers 0, and
    // bridgeConnect goes on to reconnectLastDriver.
    const sources::FrameSource* source = c.source();
    return source && source->kind() != common::SourceKind::artemis;
}

// Light and dark frames both come through here. The argument is stored as the exposure in
// milliseconds before the start is queued, so the queued command finds the new time. The answer 1
// means queued, not finished.
BridgeReply startExposure(BridgeContext& c, const BridgeRequest& request) {
    if (!cameraConnected(c)) return BridgeReply::of(request.code, 0);
    c.longExposure.exposureMs = request.argument;
    c.enableLongExposure();
    c.postStart();
    return BridgeReply::of(request.code, 1);
}

}  // namespace

std::optional<std::int32_t> pixelSizeOfType(int cameraType, bool width) {
    switch (cameraType) {
        case 0:
            return 8000;
        case 1:
            return 5600;
        case 2:
        case 3:
            return 9000;
        case 4:
            // The one type here whose pixels are not square: 9600 across and 7500 down, that is
            // 9.6 by 7.5 micrometres.
            return width ? 9600 : 7500;
        default:
            return std::nullopt;
    }
}

BridgeReply answerBridgeRequest(BridgeContext& c, const BridgeRequest& request) {
    const std::int32_t code = request.code;
    // Puts the request's code into the reply, which is how the driver's side matches the two.
    const auto answer = [code](std::int32_t value) { return BridgeReply::of(code, value); };
    switch (code) {
        case bridgeImageWidth:
            return answer(c.image.imageWidth);
        case bridgeImageHeight:
            return answer(c.image.imageHeight);
        case bridgeCameraConnected:
            return answer(cameraConnected(c) ? 1 : 0);
        case bridgeConnect:
            if (!cameraConnected(c)) c.reconnectLastDriver();
            break;
        case bridgeDisconnect:
            c.disconnect();
            break;
        case bridgeImageReady:
            return answer(c.image.meta.imageValid ? 1 : 0);
        case bridgeLastExposure:
            return answer(c.longExposure.exposureMs);
        case bridgeAbort:
        case bridgeStopExposure:
            c.abort();
            break;
        case bridgeSetupDialog:
            c.postSetup();
            break;
        case bridgeStartLight:
        case bridgeStartDark:
            return startExposure(c, request);
        case bridgeColourMode:
            return answer(c.image.colourImages ? 1 : 0);
        case bridgeColourOn:
            c.image.colourImages = true;
            break;
        case bridgeColourOff:
            c.image.colourImages = false;
            break;
        case bridgePixelWidth:
        case bridgePixelHeight:
            // A type without a known size gets the "no answer" reply rather than a size of 0.
            if (const auto size = pixelSizeOfType(c.cameraType, code == bridgePixelWidth))
                return answer(*size);
            break;
        case bridgeCameraState:
            return answer(c.sequence.stepBusy ? 2 : 0);
        case bridgeLastImagePath:
            return BridgeReply::ofText(code, c.lastImagePath);
        default:
            break;
    }
    return BridgeReply::none(code);
}

}  // namespace nj::remote
