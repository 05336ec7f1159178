/*
 * Registers two commands, each with an action and a state function that asks source anew whenever
 * it is called.
 */
#include "capture/capturecommands.h"

namespace nj::capture {

// sequence, avi and imageDirectory are captured by reference and must outlive the registered
// commands; source is copied into them.
void registerCaptureCommands(common::CommandRegistry& registry, CaptureSequence& sequence,
                             AviRecordingCommand& avi,
                             std::function<sources::FrameSource*()> source,
                             const std::string& imageDirectory) {
    registry.add(
        captureStartKey, "&Start", [&sequence] { sequence.start(); },
        [source] {
            return common::CommandState{source() != nullptr, false, {}};
        });
    // The action dereferences source(), so it must run only while a source exists.
    registry.add(
        captureAviKey, "&AVI",
        [&avi, source, &imageDirectory] { avi.run(*source(), imageDirectory); },
        [source] {
            return common::CommandState{AviRecordingCommand::enabled(source()), false, {}};
        });
}

}  // namespace nj::capture
