#pragma once
// A capture sequence: timer 1 runs one step per frame; each step does the
// whole work of that frame, exposure wait included, and returns.
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/capturehooks.h"
#include "capture/demosaic.h"
#include "capture/driftsettings.h"
#include "capture/imagewriter.h"
#include "common/capturesettings.h"
#include "common/longexposuresettings.h"
#include "host/host.h"
#include "imagefiles/dibframe.h"
#include "imagefiles/workingimage.h"

namespace nj::sources {
class FrameSource;
}

namespace nj::capture {

inline constexpr const char* zeroRawMatrixText =
    "The raw colour matrix is all zero: load one of the Bayer matrices first";

struct CaptureContext {
    host::Host& host;
    imagefiles::WorkingImage& image;
    common::CaptureSettings& settings;
    common::LongExposureSettings& longExposure;
    DriftSettings& drift;
    ColourMatrix& rawMatrix;
    CaptureHooks& hooks;
};

// Where a capture sequence is; the numbers are the ones reported outside.
enum class CaptureState : int {
    idle = 0,
    running = 1,
    choosingReference = 3,  // waiting for the reference (guide) star to be chosen
};

class CaptureSequence {
  public:
    explicit CaptureSequence(CaptureContext context)
        : c_(context), writer_(std::make_unique<ImageWriter>()) {}

    // The "&Start" command. False when the sequence could not start or
    // already runs (a second start is ignored).
    bool start();
    // One tick of timer 1.
    void step();
    // A tick of timer 2: the TWAIN source's capture button is pressed (a
    // SANE source has no window to look for: the press starts the scan).
    void twainButtonTick() { twainButtonPressed_ = true; }
    // The stop keys.
    void requestAbort() {
        abortRequested = true;
        ++stopPresses_;
    }
    bool running() const { return state != CaptureState::idle; }

    // Images cannot be written where the sequence saves them: said once, and
    // the sequence ends with the step under way (or at the next step, for a
    // writer that learns of the failure later).
    void imagesNotSaved(const SaveFailure& failure);

    // Finished images handed to the writer thread and not yet on disk.
    int savesPending() const { return writer_->pending(); }

    // Milliseconds of one exposure now (the log series shortens it).
    int currentExposureMs() const;

    int imagesLeft = 0;
    int framesLeft = 0;
    CaptureState state = CaptureState::idle;
    bool abortRequested = false;
    bool stepBusy = false;
    std::int64_t nextImageClock = 0;
    int logStepsLeft = 0;
    int logExposuresLeft = 0;
    std::string statusText;
    std::uint8_t cameraState = 0;
    // Process clock at which the current image began (for the time-lapse grid).
    std::int64_t imageStartClock = 0;

  private:
    bool allocateForCapture();
    bool abortStep();
    void waitForTimeLapse();
    void beginImage();
    void exposurePhase();
    void parallelExposure();
    void serialExposure();
    void grab();
    void grabFrom(sources::FrameSource& source, int burst = 1);
    // The SAC8 camera on a TWAIN source (twainacquisition.cpp).
    void sac8Exposure();
    bool twainDualFrame() const;
    void acquireTwain(sources::FrameSource& source);
    bool pressTwainButton(std::uint8_t pattern, const char* timerFailure);
    bool acquireTwainFrame(sources::FrameSource& source, std::uint8_t pattern,
                           const char* timerFailure, const char* fileName);
    bool combineTwainFields(imagefiles::DibFrame& frame);
    void startTempAviRecording();
    void waitForTempAvi();
    bool acquireFrame();
    bool acquireScratchFrame(const std::optional<struct DriftOffset>& drift);
    void acquireClipboardFrame(const std::optional<struct DriftOffset>& drift);
    void endImage();
    void autoAddAligned(bool firstImage);
    void autoAddFixed(bool firstImage);
    void countImage();
    void endSequence();
    // Saving (imagesaving.cpp): the warning when the series will not fit,
    // and the end of a sequence whose images cannot be saved.
    void checkFreeSpace();
    double seriesBytes() const;
    void endUnsaved();
    // Writes a finished image under this name in the image folder: handed
    // to the writer thread when the hooks can make such a save, otherwise
    // here and now. A counted image is reported once it is on disk.
    void saveFinished(const std::string& name, bool counted);
    // What the writer thread has finished: its messages, failures and
    // follow-ups, here on the window thread. Saves handed over long enough
    // ago are waited for first (collectFinished takes only what is done).
    void collectSaves();
    void collectFinished();
    // Waits (pumping messages, bounded, Escape ends it) until every image
    // handed over is on disk, and collects them.
    void finishSaves();
    // Runs what is to follow the images handed over so far, once they are
    // on disk (or failed); now when none is pending.
    void afterSaves(std::function<void()> then);
    // Runs what waited for the saves up to this number.
    void runAfterSaves(std::uint64_t upTo);
    // Waits, pumping messages, while the condition (a bounded wait on the
    // writer) is false; at most finishLimitMs, and a stop key ends it.
    void waitForWriter(const std::function<bool(int waitMs)>& done);

    void waitExposure(int ms);
    void waitPlain(int ms);
    void waitUntil(std::int64_t deadlineClockMs);
    // Feeds a running method-2 recording; false when it is over.
    bool feedRecording();
    // The frame of this step could not be taken: reported; with the source
    // gone or a stop key pressed the sequence ends without the unfinished
    // image.
    void frameNotTaken();
    void recordExposureSeconds();
    double secondsSinceImageStart() const;
    void writeCameraState(std::uint8_t pattern);
    std::string freeFileName(const std::string& format);
    void reportSaved(const std::string& name);
    std::string imagePath(const std::string& name) const;
    int logExposuresPerStep() const;
    int imageNumber() const { return c_.settings.totalImages - imagesLeft + 1; }
    std::string exposureTitle(int secondsLeft) const;
    void logLine(const std::string& text) { c_.host.statusLog(text); }

    CaptureContext c_;
    std::string directory_;  // image directory with its trailing separator
    bool waitCursorShown_ = false;
    bool autoAdd_ = false;
    bool aviOpen_ = false;
    // This step's frame: whether a grab was tried and whether it brought one.
    bool grabTried_ = false;
    bool grabbed_ = false;
    bool tempRecording_ = false;
    bool twainButtonPressed_ = false;
    // This step's TWAIN frame came as two files, one field each.
    bool twainTwoFiles_ = false;
    // Set once the first image of the sequence is finished. A log series has
    // several images while imagesLeft still equals totalImages, and only the
    // very first one picks the reference star or starts the stack.
    bool imageDone_ = false;
    // An image of this sequence could not be saved; said once.
    bool savingFailed_ = false;
    std::optional<ReferencePatch> reference_;
    std::unique_ptr<ImageWriter> writer_;
    int stopPresses_ = 0;               // also those after abortRequested was set
    std::uint64_t lastHandedOver_ = 0;  // the writer's number of the last save
    std::uint64_t lastCollected_ = 0;   // and of the last one collected
    // What follows a save, by the number of the save it waits for.
    std::vector<std::pair<std::uint64_t, std::function<void()>>> afterSaves_;
    int alignDx_ = 0;
    int alignDy_ = 0;
    // Images of this sequence saved so far.
    int imagesEnded_ = 0;
};

}  // namespace nj::capture
