/*
 * Records AVI video for a set time while the window keeps handling messages. run and record settle
 * duration and frame interval in parameters, then recordAndCount starts the source and alternates
 * between pumping messages and feeding the recording. Its loop never looks at the clock itself:
 * onTimer clears aviCountdownActive when the end time has come, and requestAbort sets the other
 * flag that ends the loop. Timer ticks and stop keys therefore have to reach these two methods
 * while messages are pumped.
 */
#include "capture/avicapturecommand.h"

#include <algorithm>
#include <cmath>

#include "common/textformat.h"
#include "sources/framesource.h"

namespace nj::capture {

namespace {

constexpr int countdownTickMs = 2000;
// How often the recording takes the frames that have come: well within the
// time the device's buffers last.
constexpr int feedIntervalMs = 20;

}  // namespace

bool AviRecordingCommand::enabled(const sources::FrameSource* source) {
    return source && source->isConnected() &&
           (source->kind() == common::SourceKind::vfw || source->kind() == common::SourceKind::wdm);
}

void AviRecordingCommand::run(sources::FrameSource& source, const std::string& imageDirectory) {
    host::FileDialogRequest request;
    request.title = "Choose the AVI file name";
    request.defaultExtension = "avi";
    request.filter = "AVI Files (*.avi)|*.avi||";
    request.startDirectory = imageDirectory;
    request.promptOverwrite = true;
    const std::optional<std::string> path = host_.saveFileDialog(request);
    if (!path) return;
    host_.statusLog("Capture to AVI: " + *path);

    AviFilePropertiesDialog dialog;
    dialog.durationSeconds = parameters.timeLimitSeconds;
    // The rate offered is cut to two decimals: 66667 microseconds give 1499.99, then 1499, then
    // 14.99. An interval of 0 or less offers 0, which the clamp below raises to the minimum.
    dialog.frameRateHz =
        parameters.microSecPerFrame > 0 ? std::trunc(1e8 / parameters.microSecPerFrame) / 100.0 : 0;
    // Leaving here keeps the parameters of the previous recording, as they are stored only after
    // the dialog is accepted.
    if (!host_.runDialog(dialog)) return;
    const double rate = std::clamp(dialog.frameRateHz, AviFilePropertiesDialog::minFrameRate,
                                   AviFilePropertiesDialog::maxFrameRate);
    const int seconds = std::max(dialog.durationSeconds, 0);

    parameters.timeLimitSeconds = seconds;
    // The clamped rate keeps the divisor above zero and the interval between 40000 and 10000000
    // microseconds.
    parameters.microSecPerFrame = static_cast<int>(1000000.0 / rate);

    recordAndCount(&source, *path, seconds);
}

void AviRecordingCommand::record(sources::FrameSource* source, const std::string& path, int seconds,
                                 double frameRateHz) {
    // std::clamp would let a NaN through, so it is replaced first. An infinite rate also becomes
    // the minimum, not the maximum.
    if (!std::isfinite(frameRateHz)) frameRateHz = AviFilePropertiesDialog::minFrameRate;
    const double rate = std::clamp(frameRateHz, AviFilePropertiesDialog::minFrameRate,
                                   AviFilePropertiesDialog::maxFrameRate);
    parameters.timeLimitSeconds = std::max(seconds, 0);
    parameters.microSecPerFrame = static_cast<int>(1000000.0 / rate);
    const bool records =
        source && source->isConnected() && source->kind() == common::SourceKind::vfw;
    if (records) host_.statusLog("Capture to AVI: " + path);
    recordAndCount(records ? source : nullptr, path, parameters.timeLimitSeconds);
}

void AviRecordingCommand::recordAndCount(sources::FrameSource* source, const std::string& path,
                                         int seconds) {
    sources::RecordingRequest recording;
    recording.path = path;
    recording.timeLimitSeconds = seconds;
    // Computed back from the whole microseconds, so the source gets the rate that parameters
    // holds; both callers have made the interval positive.
    recording.frameRateHz = 1000000.0 / parameters.microSecPerFrame;
    // Clears a stop request left from before, which would otherwise end this recording at once.
    abortRequested_ = false;
    aviCountdownActive = true;
    aviCountdownEnd = host_.wallClock().seconds + seconds;
    host_.pushWaitCursor();
    if (source && !source->startRecording(recording)) {
        // Counting down a recording that never started would pretend success.
        aviCountdownActive = false;
        host_.popWaitCursor();
        host_.statusLog("AVI capture failed: " + path);
        host_.message("The AVI capture could not be started");
        return;
    }
    host_.startTimer(host::captureTimer, countdownTickMs);
    // The window stays alive while the frames go into the file; the
    // countdown ends the wait, or Escape does.
    bool running = source != nullptr;
    while (aviCountdownActive && !abortRequested_) {
        host_.pumpMessagesUntil(host_.processClockMs() + feedIntervalMs);
        // After the first false the source is not fed again, but the countdown still runs to its
        // end.
        if (running) running = source->continueRecording();
    }
    // Finishing also follows an abort, so the frames taken until then are kept. A countdown
    // without a source counts as written.
    const bool written = !source || source->finishRecording();
    host_.stopTimer(host::captureTimer);
    // Still set only when the wait was aborted; when time runs out, onTimer has already cleared it
    // and restored the title.
    if (aviCountdownActive) {
        aviCountdownActive = false;
        host_.setWindowTitle(normalWindowTitle);
    }
    host_.popWaitCursor();
    if (!written) {
        host_.statusLog("AVI capture failed: " + path);
        host_.message("The AVI capture failed: no frames were recorded");
    }
}

bool AviRecordingCommand::onTimer(int id) {
    // False leaves the tick to the caller, for other timers and while no countdown runs.
    if (id != host::captureTimer || !aviCountdownActive) return false;
    const std::time_t now = host_.wallClock().seconds;
    // The end is noticed only at a tick: with 2000 ms between ticks, a 5 second recording stops
    // after about 6.
    if (now < aviCountdownEnd) {
        host_.setWindowTitle(common::format("Nightjar - AVI capture in progress; %d seconds left",
                                            static_cast<int>(aviCountdownEnd - now)));
        return true;
    }
    aviCountdownActive = false;
    host_.stopTimer(host::captureTimer);
    host_.setWindowTitle(normalWindowTitle);
    return true;
}

}  // namespace nj::capture
