#pragma once
// "&Start" and "&AVI" of the Capture menu.
#include <functional>
#include <string>

#include "capture/avicapturecommand.h"
#include "capture/capturesequence.h"
#include "common/commandregistry.h"
#include "sources/framesource.h"

namespace nj::capture {

inline constexpr common::CommandKey captureStartKey = "capture.start";
inline constexpr common::CommandKey captureAviKey = "capture.avi";

// Both need a connected source; source answers with it or nullptr.
void registerCaptureCommands(common::CommandRegistry& registry, CaptureSequence& sequence,
                             AviRecordingCommand& avi,
                             std::function<sources::FrameSource*()> source,
                             const std::string& imageDirectory);

}  // namespace nj::capture
