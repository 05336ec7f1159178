/*
 * Answers each bridge request from the state and actions in the context. Most codes read or set
 * one value; the start requests check that a capture can run, change the settings for a single
 * image, record the exposure and queue the start. What was changed is saved in the overrides, and
 * restoreExposureOverrides puts it back, called here when a start still queued is aborted. Codes
 * that only trigger an action, and unknown ones, are answered with a reply of kind none, so the
 * driver gets a reply to every code.
 */
#include "remote/bridgerequests.h"

#include <algorithm>

#include "common/exposurecamera.h"
#include "ports/portnames.h"

namespace nj::remote {

namespace {

// Any connected source is a camera to the driver, the cooled camera too.
bool cameraConnected(BridgeContext& c) {
    return c.source() != nullptr;
}

bool cameraLinesConfigured(const common::LongExposureSettings& le) {
    return le.parallelControl || le.serialControl || ports::isParallelCameraPort(le.cameraPort) ||
           ports::isSerialCameraPort(le.cameraPort);
}

// Gives the camera the exposure time: through the long-exposure lines when
// a camera port is set, as its exposure when the camera takes one (the
// cooled camera, the sky simulator). False when neither can be done; then
// nothing has changed.
bool setExposureTime(BridgeContext& c, std::int32_t ms) {
    common::LongExposureSettings& le = c.longExposure;
    sources::FrameSource* source = c.source();
    if (cameraLinesConfigured(le)) {
        // The time is set before enableLongExposure runs, and the control flags read afterwards
        // tell whether the lines were really taken. If not, the old time returns, and the other
        // ways below are not tried. The source must not be null here, which startExposure has
        // checked.
        const int before = le.exposureMs;
        le.exposureMs = ms;
        c.enableLongExposure();
        if (le.parallelControl || le.serialControl) return true;
        le.exposureMs = before;
        return false;
    }
    if (source->kind() == common::SourceKind::artemis) {
        le.exposureMs = ms;
        return true;
    }
    if (common::ExposureCamera* timed = source->exposureCamera()) {
        // A value already saved is kept, since it dates from before the first change and is the
        // one to put back.
        if (!c.overrides.cameraExposureSeconds)
            c.overrides.cameraExposureSeconds = timed->exposureSeconds();
        timed->setExposureSeconds(ms / 1000.0);
        return true;
    }
    return false;
}

BridgeReply startExposure(BridgeContext& c, const BridgeRequest& request) {
    const auto answer = [&](StartReply r) { return BridgeReply::of(request.code, r); };
    if (!cameraConnected(c)) return answer(startNoCamera);
    // Whoever started the capture running now, it is left alone.
    if (c.sequence.running() || c.exposure.inProgress()) return answer(startBusy);
    if (!c.captureSettings.saveFits) return answer(startNotSavingFits);
    // Comes after the other checks because it is the first step that changes settings: a refusal
    // above leaves them as they were.
    if (!setExposureTime(c, request.argument)) return answer(startCannotTime);
    // One exposure is one image of the time asked for.
    if (c.captureSettings.totalImages != 1) {
        // With 20 images set, 20 is saved and 1 is used. A count that is already 1 saves nothing,
        // so there is nothing to put back.
        c.overrides.totalImages = c.captureSettings.totalImages;
        c.captureSettings.totalImages = 1;
    }
    if (c.longExposure.logExposures) {
        c.overrides.logExposures = true;
        c.longExposure.logExposures = false;
    }
    // The record must be in the posted phase before the start is queued, because startRan ignores
    // its result in any other phase.
    c.exposure.begin(c.clockMs, request.argument);
    c.postStart();
    return answer(startPosted);
}

void abortExposure(BridgeContext& c) {
    // Read before abort, which turns posted into none and would hide that a start is still queued.
    const bool queued = c.exposure.phase() == BridgeExposure::Phase::posted;
    c.exposure.abort();
    if (queued) {
        c.dropStart();
        // The dropped start will not bring a capture whose end could put the settings back, so it
        // is done at once. For a running capture the overrides stay in place until it ends.
        restoreExposureOverrides(c.overrides, c.captureSettings, c.longExposure, c.source());
    }
    c.abort();
}

std::int32_t cameraState(BridgeContext& c) {
    const BridgeExposure& e = c.exposure;
    // A failed exposure goes on answering with the error state until the next begin; one that is
    // saved or aborted and over falls through to the state of the sequence.
    if (e.inProgress() || e.phase() == BridgeExposure::Phase::failed)
        return static_cast<std::int32_t>(e.state(c.clockMs));
    // A capture of the window or a script.
    return c.sequence.stepBusy ? static_cast<std::int32_t>(ExposureState::exposing) : 0;
}

// Frames of 8 bits, or of 16 from the cooled camera, are added up per image.
std::int32_t maxAdu(BridgeContext& c) {
    const sources::FrameSource* source = c.source();
    const std::int32_t fullScale =
        source && source->kind() == common::SourceKind::artemis ? 65535 : 255;
    // A count below 1 is taken as one frame. Ten frames give 2550 from an 8-bit source and 655350
    // from the cooled camera.
    return std::max(c.captureSettings.framesPerImage, 1) * fullScale;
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
            // Not square, so here the direction matters: 9.6 micrometres across and 7.5 down.
            return width ? 9600 : 7500;
        default:
            return std::nullopt;
    }
}

void restoreExposureOverrides(ExposureOverrides& overrides, common::CaptureSettings& capture,
                              common::LongExposureSettings& longExposure,
                              sources::FrameSource* source) {
    if (overrides.totalImages) capture.totalImages = *overrides.totalImages;
    if (overrides.logExposures) longExposure.logExposures = *overrides.logExposures;
    if (overrides.cameraExposureSeconds) {
        // The source may have gone or changed since the start; without one that takes an exposure
        // time this step is skipped.
        if (common::ExposureCamera* timed = source ? source->exposureCamera() : nullptr)
            timed->setExposureSeconds(*overrides.cameraExposureSeconds);
    }
    // Emptied so that a second call changes nothing and the next exposure saves its own values.
    overrides = {};
}

BridgeReply answerBridgeRequest(BridgeContext& c, const BridgeRequest& request) {
    const std::int32_t code = request.code;
    const auto answer = [code](std::int32_t value) { return BridgeReply::of(code, value); };
    const auto answerIf = [code](std::optional<std::int32_t> value) {
        return value ? BridgeReply::of(code, *value) : BridgeReply::none(code);
    };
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
            return answer(c.exposure.ready() ? 1 : 0);
        case bridgeLastExposure:
            return answerIf(c.exposure.lastDurationMs());
        case bridgeAbort:
            abortExposure(c);
            break;
        case bridgeStopExposure:
            // Unlike bridgeAbort, this does not mark the record as aborted, so an image that the
            // running capture still saves becomes ready for the driver.
            c.abort();
            break;
        case bridgeSetupDialog:
            c.postSetup();
            break;
        case bridgeStartLight:
        case bridgeStartDark:
            // Light and dark take the same path; only the code repeated in the reply differs.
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
            if (const auto size = pixelSizeOfType(c.cameraType, code == bridgePixelWidth))
                return answer(*size);
            break;
        case bridgeCameraState:
            return answer(cameraState(c));
        case bridgeLastImagePath: {
            // The value says whether the path is the "(red)" file of a colour set.
            BridgeReply path = BridgeReply::ofText(code, c.exposure.imagePath());
            path.value = c.exposure.colourSet() ? 1 : 0;
            return path;
        }
        case bridgeLastExposureStart: {
            const std::string start = c.exposure.lastStartTime();
            // Before the first exposure the reply is of kind none, whereas the image path is then
            // sent as an empty text.
            if (start.empty()) break;
            return BridgeReply::ofText(code, start);
        }
        case bridgePercentCompleted:
            return answerIf(c.exposure.percentCompleted(c.clockMs));
        case bridgeMaxAdu:
            return answer(maxAdu(c));
        default:
            break;
    }
    return BridgeReply::none(code);
}

}  // namespace nj::remote
