/*
 * Ties four menu commands to the objects that carry them out. Each gets an action and a state
 * function, and these ask for the source anew on every call, so a connect or disconnect needs no
 * new registration.
 */
#include "capture/capturecommands.h"

namespace nj::capture {

// The source function is copied, but the sequence, both recorders and imageDirectory are held by
// reference and must outlive the registered commands.
void registerCaptureCommands(common::CommandRegistry& registry, CaptureSequence& sequence,
                             AviRecordingCommand& avi, VideoRecordCommand& video,
                             std::function<sources::FrameSource*()> source,
                             const std::string& imageDirectory) {
    registry.add(
        captureStartKey, "&Start", [&sequence] { sequence.start(); },
        [source] {
            return common::CommandState{source() != nullptr, false, {}};
        });
    registry.add(
        captureAviKey, "&AVI",
        [&avi, source, &imageDirectory] { avi.run(*source(), imageDirectory); },
        [source] {
            return common::CommandState{AviRecordingCommand::enabled(source()), false, {}};
        });
    registry.add(
        recordVideoKey, "Record video...",
        [&video, source, &imageDirectory] { video.run(source(), imageDirectory); },
        [&video, source] {
            // Tested first, so source() is not asked during a recording.
            return common::CommandState{
                !video.recording() && VideoRecordCommand::enabled(source()), false, {}};
        });
    registry.add(
        stopVideoKey, "Stop video", [&video] { video.requestStop(); },
        [&video] {
            return common::CommandState{video.recording(), false, {}};
        });
}

}  // namespace nj::capture
