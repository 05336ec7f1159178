#pragma once
// What each bridge request does in the main program and what it answers.
// The view gives the state it owns and the actions it offers; the bridge
// keeps only the record of the exposure a driver asked for.
#include <functional>
#include <optional>
#include <string>

#include "capture/capturesequence.h"
#include "common/capturesettings.h"
#include "common/longexposuresettings.h"
#include "imagefiles/workingimage.h"
#include "remote/bridgeexposure.h"
#include "remote/bridgeprotocol.h"
#include "sources/framesource.h"

namespace nj::remote {

// What a driver's exposure changed in the settings for its one image; put
// back when the capture ends.
struct ExposureOverrides {
    std::optional<int> totalImages;
    std::optional<bool> logExposures;
    std::optional<double> cameraExposureSeconds;
};

struct BridgeContext {
    imagefiles::WorkingImage& image;
    common::LongExposureSettings& longExposure;
    common::CaptureSettings& captureSettings;
    const capture::CaptureSequence& sequence;
    const int& cameraType;
    BridgeExposure& exposure;
    ExposureOverrides& overrides;
    std::int64_t clockMs;                           // the host's process clock now
    std::function<sources::FrameSource*()> source;  // the connected one, or nullptr
    std::function<void()> reconnectLastDriver;      // says "Connection failed" itself
    std::function<void()> disconnect;
    std::function<void()> enableLongExposure;  // as its menu command does
    std::function<void()> abort;
    // Queue "Set&up" and "&Start" to run after the reply went out; the
    // start queued is dropped again by dropStart.
    std::function<void()> postSetup;
    std::function<void()> postStart;
    std::function<void()> dropStart;
};

// The pixel size of a camera type in thousandths of a micrometre, across
// (width) or down; none for types without a known size.
std::optional<std::int32_t> pixelSizeOfType(int cameraType, bool width);

BridgeReply answerBridgeRequest(BridgeContext& c, const BridgeRequest& request);

// The capture of a driver's exposure has ended: the settings it changed are
// put back.
void restoreExposureOverrides(ExposureOverrides& overrides, common::CaptureSettings& capture,
                              common::LongExposureSettings& longExposure,
                              sources::FrameSource* source);

}  // namespace nj::remote
