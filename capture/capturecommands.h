#pragma once
// "&Start", "&AVI", "Record video..." and "Stop video" of the Capture menu.
#include <functional>
#include <string>

#include "capture/avicapturecommand.h"
#include "capture/capturesequence.h"
#include "capture/videorecordcommand.h"
#include "common/commandregistry.h"
#include "sources/framesource.h"

namespace nj::capture {

inline constexpr common::CommandKey captureStartKey = "capture.start";
inline constexpr common::CommandKey captureAviKey = "capture.avi";
inline constexpr common::CommandKey recordVideoKey = "capture.recordVideo";
inline constexpr common::CommandKey stopVideoKey = "capture.stopVideo";

// Both need a connected source; source answers with it or nullptr.
void registerCaptureCommands(common::CommandRegistry& registry, CaptureSequence& sequence,
                             AviRecordingCommand& avi, VideoRecordCommand& video,
                             std::function<sources::FrameSource*()> source,
                             const std::string& imageDirectory);

}  // namespace nj::capture
