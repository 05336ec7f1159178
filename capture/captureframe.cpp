// How a step of the capture sequence gets its frame: the exposure with its
// waits and camera lines, the grab or the temporary recording, and the
// frame taken from the scratch file or the clipboard.
#include "capture/capturesequence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "capture/alignedstack.h"
#include "capture/imageops.h"
#include "capture/sac8fields.h"
#include "common/exposurecamera.h"
#include "common/textformat.h"
#include "sources/framesource.h"

namespace nj::capture {

namespace {

namespace fs = std::filesystem;

constexpr const char* scratchFileName = "tempgrab.bmp";
constexpr const char* tempAviName = "temp.avi";
// A temporary AVI recording that has not appeared this long after its time
// limit is given up on, so a broken driver cannot hang the capture.
constexpr int tempAviGraceMs = 10000;
// How often a wait looks at the stop keys between messages.
constexpr int abortPollMs = 50;
// How often a running recording is given the frames that have come.
constexpr int recordingFeedMs = 20;

// A long exposure's frame is the brightest of a burst of video frames.
constexpr int longExposureBurst = 30;

// Video sources record the temporary AVI of capture method 2.
bool recordsVideo(const sources::FrameSource& source) {
    return source.kind() == common::SourceKind::vfw || source.kind() == common::SourceKind::wdm;
}

// The sources whose grabbed frame is saved as the scratch file here; the
// cooled camera writes into the planes itself and a TWAIN acquisition
// writes its file as it comes.
bool writesScratchFile(const sources::FrameSource& source) {
    return source.kind() != common::SourceKind::artemis &&
           source.kind() != common::SourceKind::twain;
}

}  // namespace

// ------------------------------------------------------------- exposure ---

int CaptureSequence::logExposuresPerStep() const {
    return c_.longExposure.logProportional ? 1 << (logStepsLeft - 1) : 1;
}

int CaptureSequence::currentExposureMs() const {
    if (!c_.longExposure.logExposures) return c_.longExposure.exposureMs;
    return c_.longExposure.logMaxMs / (1 << (std::max(logStepsLeft, 1) - 1));
}

std::string CaptureSequence::exposureTitle(int secondsLeft) const {
    const common::LongExposureSettings& le = c_.longExposure;
    const int total = c_.settings.totalImages;
    if (!le.logExposures)
        return common::format("Nightjar - extended exposure %d seconds remaining (image %d of %d)",
                              secondsLeft, imageNumber(), total);
    const int stepNumber = le.logSteps - logStepsLeft + 1;
    if (!le.logProportional)
        return common::format(
            "Nightjar - extended exposure %d seconds remaining (image %d/%d; log step %d/%d)",
            secondsLeft, imageNumber(), total, stepNumber, le.logSteps);
    const int perStep = 1 << (logStepsLeft - 1);
    return common::format(
        "Nightjar - extended exposure %d seconds remaining (image %d/%d; log step %d/%d; exp "
        "%d/%d)",
        secondsLeft, imageNumber(), total, stepNumber, le.logSteps, perStep - logExposuresLeft + 1,
        perStep);
}

void CaptureSequence::waitExposure(int ms) {
    host::Host& host = c_.host;
    const std::int64_t deadline = host.processClockMs() + ms;
    std::int64_t shown = -1;
    for (;;) {
        const std::int64_t now = host.processClockMs();
        if (abortRequested || now >= deadline) break;
        const std::int64_t secondsLeft = (deadline - now) / 1000;
        if (secondsLeft != shown) {
            shown = secondsLeft;
            host.setWindowTitle(exposureTitle(static_cast<int>(secondsLeft)));
        }
        // Come back at the next whole second at the latest, to count down,
        // and soon enough to see the stop keys.
        const std::int64_t nextSecond = deadline - secondsLeft * 1000;
        host.pumpMessagesUntil(
            std::min({deadline, nextSecond > now ? nextSecond : now + 1000, now + abortPollMs}));
    }
}

void CaptureSequence::waitPlain(int ms) {
    if (ms > 0) waitUntil(c_.host.processClockMs() + ms);
}

// The window stays alive while waiting (ticks of timer 1 meanwhile find the
// step busy), the stop keys end the wait at once, and a recording under way
// takes its frames while the lines are held.
void CaptureSequence::waitUntil(std::int64_t deadlineClockMs) {
    host::Host& host = c_.host;
    for (std::int64_t now = host.processClockMs(); !abortRequested && now < deadlineClockMs;
         now = host.processClockMs()) {
        const int sliceMs = tempRecording_ ? recordingFeedMs : abortPollMs;
        host.pumpMessagesUntil(std::min(deadlineClockMs, now + sliceMs));
        if (tempRecording_) feedRecording();
    }
}

bool CaptureSequence::feedRecording() {
    sources::FrameSource* source = c_.hooks.frameSource();
    if (!tempRecording_ || !source) return false;
    return source->continueRecording();
}

void CaptureSequence::frameNotTaken() {
    sources::FrameSource* source = c_.hooks.frameSource();
    const bool lost = source && source->deviceLost();
    if (lost) {
        const std::string name = source->name();
        logLine("Capture device lost: " + name);
        c_.host.message("The video capture device is no longer accessible:\n" + name +
                        "\nThe capture process has been aborted.");
        c_.hooks.sourceLost();
    } else {
        logLine("Frame capture failed");
    }
    // Otherwise the frame is tried again at the next tick. A device that is
    // gone, or a stop key, ends the sequence; the image under way lacks
    // frames and is not saved.
    if (lost || abortRequested) {
        tempRecording_ = false;
        imagesLeft = 0;
        framesLeft = 0;
        endSequence();
    }
}

void CaptureSequence::recordExposureSeconds() {
    c_.image.meta.exposureSeconds = secondsSinceImageStart();
}

double CaptureSequence::secondsSinceImageStart() const {
    const host::WallTime now = c_.host.wallClock();
    return static_cast<double>(now.seconds - c_.image.meta.imageTime) +
           (now.millis - static_cast<int>(c_.image.meta.imageMillis)) / 1000.0;
}

void CaptureSequence::writeCameraState(std::uint8_t pattern) {
    cameraState = pattern;
    c_.hooks.writeCameraPort(pattern);
}

void CaptureSequence::grab() {
    sources::FrameSource* source = c_.hooks.frameSource();
    if (source && source->kind() == common::SourceKind::vfw &&
        c_.settings.captureMethod != common::CaptureMethod::aviFile)
        grabFrom(*source);
}

void CaptureSequence::grabFrom(sources::FrameSource& source, int burst) {
    grabTried_ = true;
    grabbed_ = burst > 1 ? source.grabBrightest(burst) : source.grab();
}

void CaptureSequence::exposurePhase() {
    sources::FrameSource* source = c_.hooks.frameSource();
    if (source && source->kind() == common::SourceKind::twain) {
        if (c_.longExposure.parallelControl)
            sac8Exposure();
        else
            recordExposureSeconds();
        acquireTwain(*source);
        return;
    }
    if (c_.longExposure.parallelControl) {
        parallelExposure();
    } else if (c_.longExposure.serialControl) {
        serialExposure();
    } else {
        recordExposureSeconds();
        if (c_.settings.captureMethod != common::CaptureMethod::aviFile) {
            grab();
            if (source && source->kind() != common::SourceKind::vfw) grabFrom(*source);
            // A camera that timed the exposure itself says how long it was.
            if (source && grabbed_)
                if (const std::optional<double> made = source->exposureMadeSeconds())
                    c_.image.meta.exposureSeconds = *made;
        }
        // A camera that exposes each frame for a time of its own (the sky
        // simulator) made the image in that time per frame.
        if (const common::ExposureCamera* timed = source ? source->exposureCamera() : nullptr)
            c_.image.meta.exposureSeconds =
                timed->exposureSeconds() * (c_.settings.framesPerImage - framesLeft + 1);
    }
}

void CaptureSequence::parallelExposure() {
    const common::LongExposureSettings& le = c_.longExposure;
    writeCameraState(le.integrationState);
    waitExposure(currentExposureMs());
    writeCameraState(le.finaleState);
    startTempAviRecording();
    waitPlain(le.finaleMs);
    grab();
    writeCameraState(le.postState);
    waitPlain(le.postMs);
    recordExposureSeconds();
    grab();
    sources::FrameSource* source = c_.hooks.frameSource();
    if (source && source->kind() != common::SourceKind::vfw) grabFrom(*source, longExposureBurst);
    writeCameraState(le.quiescentState);
    waitForTempAvi();
}

void CaptureSequence::serialExposure() {
    const common::LongExposureSettings& le = c_.longExposure;
    cameraState = le.integrationState;
    c_.hooks.setCameraSerialLines(le.integrationState);
    waitExposure(currentExposureMs());
    cameraState = le.finaleState;
    c_.hooks.setCameraSerialLines(le.finaleState);
    waitPlain(le.finaleMs);
    recordExposureSeconds();
    startTempAviRecording();
    grab();
    cameraState = le.postState;
    c_.hooks.setCameraSerialLines(le.postState);
    waitPlain(le.postMs);
    cameraState = le.quiescentState;
    c_.hooks.setCameraSerialLines(le.quiescentState);
    grab();
    sources::FrameSource* source = c_.hooks.frameSource();
    if (source && source->kind() != common::SourceKind::vfw) grabFrom(*source, longExposureBurst);
    waitForTempAvi();
}

void CaptureSequence::startTempAviRecording() {
    sources::FrameSource* source = c_.hooks.frameSource();
    if (c_.settings.captureMethod != common::CaptureMethod::aviFile || !source ||
        !recordsVideo(*source))
        return;
    const common::LongExposureSettings& le = c_.longExposure;
    const std::string path = directory_ + tempAviName;
    // The recording of an earlier frame must not stand in for this one.
    std::error_code error;
    fs::remove(path, error);
    sources::RecordingRequest request;
    request.path = path;
    request.timeLimitSeconds = (le.finaleMs + le.postMs) / 1000 + 1;
    tempRecording_ = source->startRecording(request);
}

// The recording runs to its time limit while messages are pumped; then the
// file is put in place for the frame acquisition to read.
void CaptureSequence::waitForTempAvi() {
    if (!tempRecording_) return;
    host::Host& host = c_.host;
    const common::LongExposureSettings& le = c_.longExposure;
    const std::int64_t giveUp =
        host.processClockMs() + (le.finaleMs + le.postMs) + 1000 + tempAviGraceMs;
    while (!abortRequested && host.processClockMs() < giveUp && feedRecording())
        host.pumpMessagesUntil(host.processClockMs() + recordingFeedMs);
    tempRecording_ = false;
    // A recording that holds nothing leaves no file: the acquisition says so.
    if (sources::FrameSource* source = c_.hooks.frameSource()) source->finishRecording();
}

// ---------------------------------------------------------- acquisition ---

bool CaptureSequence::acquireFrame() {
    std::optional<DriftOffset> offset;
    if (c_.drift.enabled) {
        const host::WallTime now = c_.host.wallClock();
        const double minutes = static_cast<double>(now.seconds - c_.image.meta.imageTime) / 60.0 +
                               (now.millis - static_cast<int>(c_.image.meta.imageMillis)) / 60000.0;
        offset = DriftOffset{
            static_cast<int>(std::trunc(minutes * c_.drift.rateX + c_.image.driftOriginX)),
            static_cast<int>(std::trunc(minutes * c_.drift.rateY + c_.image.driftOriginY))};
    }
    sources::FrameSource* source = c_.hooks.frameSource();
    const bool artemis = source && source->kind() == common::SourceKind::artemis;
    switch (c_.settings.captureMethod) {
        case common::CaptureMethod::aviFile:
            if (!offset && !c_.hooks.loadBrightestAviFrame(directory_ + tempAviName))
                c_.host.message("Unable to reopen the temporary AVI file");
            return true;
        case common::CaptureMethod::scratchFile:
            if (artemis && !offset) return true;  // the camera wrote into the planes
            return acquireScratchFrame(offset);
        case common::CaptureMethod::clipboard:
            acquireClipboardFrame(offset);
            return true;
    }
    return true;
}

bool CaptureSequence::acquireScratchFrame(const std::optional<DriftOffset>& drift) {
    imagefiles::WorkingImage& image = c_.image;
    const std::string path = directory_ + scratchFileName;
    sources::FrameSource* source = c_.hooks.frameSource();
    if (source && writesScratchFile(*source)) {
        // A file an earlier frame left must not pass for this one.
        std::error_code error;
        fs::remove(path, error);
        source->saveFrameToFile(path);
    }

    imagefiles::DibReadResult read = imagefiles::readDibFile(path);
    if (read.status != imagefiles::DibReadStatus::ok) {
        logLine("Unable to read the captured frame " + path);
        return true;
    }
    if (twainTwoFiles_ && !combineTwainFields(read.frame)) return true;
    const imagefiles::DibFrame& frame = read.frame;
    if (frame.width != image.imageWidth || frame.height != image.imageHeight) {
        image.imageWidth = frame.width;
        image.imageHeight = frame.height;
        if (allocateImage(image, twainDualFrame()) != AllocFailure::none) {
            c_.host.message(allocFailureMessage(AllocFailure::planeRed));
            return false;
        }
        if (c_.settings.saveAvi) {
            c_.host.message(
                "The capture format does not match the pre-defined settings.\nYou cannot use "
                "capture to AV with this format.  Capture to FITS instead.");
            return false;
        }
    }
    if (frame.bitsPerPixel == 8 && frame.coloursUsed == 256)
        reloadPaletteTable(image, frame.colourTable);
    addDibFrame(image, frame, drift);
    if (source && source->kind() == common::SourceKind::twain && c_.longExposure.parallelControl &&
        !c_.longExposure.sac8HighResolution && !drift)
        fillSingleField(image);
    return true;
}

void CaptureSequence::acquireClipboardFrame(const std::optional<DriftOffset>& drift) {
    host::Host& host = c_.host;
    sources::FrameSource* source = c_.hooks.frameSource();
    if (source) source->copyFrameToClipboard();
    if (std::optional<host::ClipboardBitmap> bitmap = host.clipboardBitmap()) {
        if (!addClipboardFrame(c_.image, *bitmap, drift))
            host.message(
                common::format("Captured frame not the expected format (width %d; height %d; %d "
                               "bits;)",
                               bitmap->width, bitmap->height, bitmap->bitsPerPixel));
    }
    host.emptyClipboard();
}

}  // namespace nj::capture
