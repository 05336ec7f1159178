// While a capture runs, the commands that would replace its image, its
// calibration frames, its source or the settings it works with are held off
// by one rule of the registry, not by a check in each of them. A video
// recording streams from the source: while it runs, the commands that would
// replace or disconnect the source, or take frames from it too, are held;
// so are they while a single frame is taken outside a capture.
#include "app/view/commands.h"
#include "app/view/menutree.h"
#include "app/view/nightjarview.h"
#include "calibration/darkcommands.h"
#include "calibration/fieldmatchcommands.h"
#include "calibration/flatcommands.h"
#include "calibration/pixelfiltercommands.h"
#include "capture/capturecommands.h"
#include "ports/longexposurecommands.h"
#include "sources/sourcecommands.h"
#include "stacking/avicommands.h"
#include "stacking/logcommands.h"
#include "stacking/stackingcommands.h"

namespace nj::app {

namespace {

// The commands that replace, disconnect or reformat the connected source.
std::vector<std::string> sourceCommands() {
    std::vector<std::string> keys;
    for (CommandKey key :
         {sources::disconnectKey, sources::videoFormatKey, sources::connectTwainKey,
          sources::connectArtemisKey, sources::indiCameraKey})
        keys.emplace_back(key);
    for (CommandKey key : sources::connectVfwKeys) keys.emplace_back(key);
    for (CommandKey key : sources::connectWdmKeys) keys.emplace_back(key);
    return keys;
}

std::vector<std::string> captureInputCommands() {
    std::vector<std::string> keys = sourceCommands();
    for (CommandKey key :
         {// The image.
          fileLoadFitsKey, calibration::matchCsKey, calibration::matchBmesKey,
          calibration::matchCsThenBmesKey,
          // Combining and the batches, which leave their result as the image.
          stacking::manualSumKey, stacking::autoSumKey, stacking::selectiveAutoSumKey,
          stacking::fixedSumKey, stacking::differenceKey, stacking::fixedSumLogKey,
          stacking::manualSumLogKey, stacking::autoSumLogKey, stacking::selectiveAutoSumLogKey,
          stacking::fitsFindSharpestKey, stacking::aviManualSumKey, stacking::aviAutoSumKey,
          stacking::aviSelectiveAutoSumKey, stacking::aviFixedSumKey, stacking::aviDriftSumKey,
          stacking::aviFindPeakKey, stacking::aviDarkSubtractionKey, stacking::aviFindSharpestKey,
          calibration::noiseFilterKey, calibration::coldPixelsKey, calibration::darkMultipleKey,
          calibration::darkMultipleScaledKey, calibration::flatBatchKey,
          // The dark and flat frames the capture subtracts and divides by.
          calibration::darkFromImageKey, calibration::darkFromFileKey, calibration::darkScaleKey,
          calibration::darkOffsetKey, calibration::flatFromImageKey, calibration::flatFromFileKey,
          // The settings of the capture, its alignment, drift and exposures.
          configLoadKey, captureSetupKey, quickSetupKey, stacking::alignmentOptionsKey,
          stacking::logSumSetupKey, stacking::driftEnableKey, stacking::driftDisableKey,
          stacking::driftSetupKey, ports::longExposureSetupKey,
          // A recording would stream from the source the capture takes its frames from.
          capture::recordVideoKey})
        keys.emplace_back(key);
    return keys;
}

// The source, and the captures that would take frames from it beside the recording.
std::vector<std::string> recordingInputCommands() {
    std::vector<std::string> keys = sourceCommands();
    keys.emplace_back(capture::captureStartKey);
    keys.emplace_back(capture::captureAviKey);
    return keys;
}

// The source, and whatever would take a frame from it while one is taken.
std::vector<std::string> frameTakenCommands() {
    std::vector<std::string> keys = recordingInputCommands();
    keys.emplace_back(capture::recordVideoKey);
    keys.emplace_back(sources::videoPreviewKey);
    return keys;
}

}  // namespace

void CNightjarView::holdCaptureInputCommands() {
    commands_.holdWhile(
        captureInputCommands(), [this] { return capture.running(); },
        [this](const std::string& text) {
            showCaptureNotice(plainMenuText(text) + " is not available while a capture runs");
        });
    // A recording must not stop for an answer either: the notice goes to the
    // log, and a script that asked is told as it is told of its other faults.
    const auto logged = [this](const char* reason) {
        return [this, reason](const std::string& text) {
            const std::string notice = plainMenuText(text) + " is not available while " + reason;
            host_.statusLog(notice);
            if (script.running()) host_.message(notice);
        };
    };
    commands_.holdWhile(
        recordingInputCommands(), [this] { return videoCommand.recording(); },
        logged("a video is recorded"));
    // A single frame taken outside a capture (the TWAIN preview) leaves the
    // window live while it waits; its source stays until the grab returns.
    commands_.holdWhile(
        frameTakenCommands(), [this] { return frameTaken_; }, logged("a frame is taken"));
}

}  // namespace nj::app
