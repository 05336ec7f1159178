#pragma once
// What each bridge request does in the main program and what it answers.
// The view gives the state it owns and the actions it offers; the bridge
// keeps nothing of its own.
#include <functional>
#include <string>

#include <optional>
#include "capture/capturesequence.h"
#include "common/longexposuresettings.h"
#include "imagefiles/workingimage.h"
#include "remote/bridgeprotocol.h"
#include "sources/framesource.h"

namespace nj::remote {

struct BridgeContext {
    imagefiles::WorkingImage& image;
    common::LongExposureSettings& longExposure;
    const capture::CaptureSequence& sequence;
    const int& cameraType;
    const std::string& lastImagePath;
    std::function<sources::FrameSource*()> source;  // the connected one, or nullptr
    std::function<void()> reconnectLastDriver;      // says "Connection failed" itself
    std::function<void()> disconnect;
    std::function<void()> enableLongExposure;  // as its menu command does
    std::function<void()> abort;
    // Queue "Set&up" and "&Start" to run after the reply went out.
    std::function<void()> postSetup;
    std::function<void()> postStart;
};

// The pixel size of a camera type in thousandths of a micrometre, across
// (width) or down; none for types without a known size.
std::optional<std::int32_t> pixelSizeOfType(int cameraType, bool width);

BridgeReply answerBridgeRequest(BridgeContext& c, const BridgeRequest& request);

}  // namespace nj::remote
