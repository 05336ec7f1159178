/*
 * Runs a series of image captures from a window timer, one frame per tick, and saves, displays and
 * stacks the results. start() checks folder and colour matrix, allocates the planes, sets the
 * counters and starts the timer; step() then exposes and takes in a frame. framesLeft counts down
 * within an image and imagesLeft across the series: at framesLeft 0 endImage() finishes the image,
 * and at imagesLeft 0 endSequence() returns to idle. Finished files may go through a writer
 * thread, so a failed save can surface in savingFailed_ at a later step. The settings are held by
 * reference, so changes to fileNumber or saveAvi outlast the sequence.
 */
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

// About 30 ticks a second. This sets how soon the next step may begin, not the frame rate, since
// one step lasts as long as its exposure.
constexpr int captureTickMs = 33;

// The error_code overload does not throw; a path that cannot be examined counts as not existing.
bool fileExists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

}  // namespace

// ---------------------------------------------------------------- start ---

bool CaptureSequence::start() {
    host::Host& host = c_.host;
    common::CaptureSettings& settings = c_.settings;
    imagefiles::WorkingImage& image = c_.image;
    // A second start while a sequence runs would begin it again mid-image.
    if (running()) return false;
    // What an earlier capture left to the writer (a stop key ended its wait)
    // is that capture's: written and reported before this one begins.
    finishSaves();
    logLine("Start capture");

    std::error_code error;
    if (settings.imageDirectory.empty() || !fs::is_directory(settings.imageDirectory, error)) {
        host.message(
            "The designated image directory does not exist.\nThe capture process has been "
            "aborted.\nChoose another directory in Capture..Setup.");
        logLine("Bad directory");
        return false;
    }
    settings.imageDirectory = common::withTrailingSeparator(settings.imageDirectory);
    // The sequence keeps its own copy, so a directory chosen in the setup while it runs does not
    // split the images over two folders.
    directory_ = settings.imageDirectory;
    // The all-zero default would turn every raw image black and lose it.
    if (settings.rawColour && image.colourImages && c_.rawMatrix == ColourMatrix{}) {
        host.message(zeroRawMatrixText);
        return false;
    }

    stepBusy = false;
    sources::FrameSource* source = c_.hooks.frameSource();
    if (source && source->kind() == common::SourceKind::vfw)
        source->setLiveVideo(sources::LiveVideoMode::none);
    // The cooled camera gives the size of its frame and binning now, which
    // may have changed since it was connected.
    if (source) {
        // A TWAIN source is not asked for its size: the image is laid out for 640 x 480.
        const sources::FrameSize size = source->kind() == common::SourceKind::twain
                                            ? sources::FrameSize{640, 480}
                                            : source->frameSize();
        // A source that reports no size leaves the previous image size in force.
        if (size.width > 0 && size.height > 0) {
            image.imageWidth = size.width;
            image.imageHeight = size.height;
        }
    }
    c_.hooks.layoutWindow();
    if (source && source->kind() == common::SourceKind::vfw) source->grab();

    // The wait cursor, the running state and the timer come after this point, so a failed
    // allocation has none of them to undo.
    if (!allocateForCapture()) return false;

    imagesLeft = settings.totalImages;
    imagesEnded_ = 0;
    framesLeft = 0;
    // logStepsLeft and logExposuresLeft divide one count of imagesLeft into several exposures;
    // countImage() counts them down and refills them.
    if (c_.longExposure.logExposures) {
        logStepsLeft = c_.longExposure.logSteps;
        logExposuresLeft = logExposuresPerStep();
    }
    savingFailed_ = false;
    checkFreeSpace();

    if (c_.hooks.autoguidingActive()) c_.hooks.startGuiding();
    if (settings.focusAid) resetFocusHistory(image);

    host.pushWaitCursor();
    waitCursorShown_ = true;
    state = CaptureState::running;
    const host::WallTime now = host.wallClock();
    image.meta.imageTime = now.seconds;
    image.meta.imageMillis = static_cast<std::uint16_t>(now.millis);
    image.meta.skyCoordinates.present = false;
    image.meta.cameraCards.clear();
    // The first image is due at once. beginImage() moves the due time on from here.
    if (settings.timeLapseMs > 0) nextImageClock = host.processClockMs();

    // A stop key pressed while finishSaves() waited above was meant for the earlier capture.
    // Clearing the flag here keeps it from ending this one at its first step.
    abortRequested = false;
    c_.hooks.sequenceStarted();
    host.startTimer(host::captureTimer, captureTickMs);

    // The settings themselves are changed, so the AVI block below is skipped and endImage() writes
    // FITS files.
    if (settings.saveAvi && c_.drift.enabled) {
        host.message(
            "Saving a drift image to an AVI file is not supported.\nThe image will be saved to "
            "FITS files instead.\nAVI saving has been turned off.");
        settings.saveAvi = false;
        settings.saveFits = true;
    }
    if (settings.saveAvi) {
        // If the file does not open, the sequence goes on and endImage() appends nothing. The AVI
        // uses up a file number: with fileNumber 5 it is number 005 and the first FITS image
        // starts looking at 006.
        aviOpen_ = c_.hooks.openAviOutput(
            directory_ +
            common::format("%s%03d.avi", settings.fileNamePrefix.c_str(), settings.fileNumber));
        settings.fileNumber++;
    }
    return true;
}

// Failures fall into two groups. Without the first plane or the frame buffers, or without the
// drift planes, the capture is refused and the program stays open; a failure of the remaining
// planes also asks the program to quit. That second group is held in failure until the drift
// planes have been tried.
bool CaptureSequence::allocateForCapture() {
    imagefiles::WorkingImage& image = c_.image;
    host::Host& host = c_.host;
    AllocFailure failure = allocateImage(image, twainDualFrame());
    if (failure == AllocFailure::planeRed || failure == AllocFailure::frameBuffers) {
        host.message(allocFailureMessage(AllocFailure::planeRed));
        return false;
    }
    if (c_.drift.enabled) {
        const AllocFailure driftFailure =
            allocateDriftPlanes(image, c_.drift, c_.settings.framesPerImage);
        if (driftFailure != AllocFailure::none) {
            host.message(allocFailureMessage(driftFailure));
            return false;
        }
    }
    // Without its colour or stack planes the program cannot go on.
    autoAdd_ = c_.settings.autoAddAligned || c_.settings.autoAddFixed;
    // Skipped after an earlier failure, so that the message below names the first thing that went
    // wrong.
    if (failure == AllocFailure::none && autoAdd_) failure = allocateStackPlanes(image);
    if (failure != AllocFailure::none) {
        host.message(allocFailureMessage(failure));
        host.requestQuit();
        return false;
    }
    return true;
}

// ----------------------------------------------------------------- step ---

void CaptureSequence::step() {
    host::Host& host = c_.host;
    // Stays set for the whole step and is cleared on each way out; a new early return has to clear
    // it too.
    stepBusy = true;
    if (imagesLeft <= 0) {
        host.stopTimer(host::captureTimer);
        stepBusy = false;
        return;
    }
    // Collected before savingFailed_ is tested, so a failure the writer has met since the last
    // tick ends the sequence now and not a frame later.
    collectSaves();
    if (abortRequested && abortStep()) {
        stepBusy = false;
        return;
    }
    if (savingFailed_) {
        endUnsaved();
        stepBusy = false;
        return;
    }
    // abortStep() takes the cursor away even when one more frame follows. The flag pairs pushes
    // with pops, so endSequence() removes exactly what is shown.
    if (!waitCursorShown_) {
        host.pushWaitCursor();
        waitCursorShown_ = true;
    }
    state = CaptureState::running;

    // No frames left means the previous image is complete, or none has begun yet. The wait for the
    // next image can be long, so saves, the stop request and failures are looked at again after
    // it.
    if (framesLeft < 1) {
        waitForTimeLapse();
        collectSaves();
        // Stopped between two images: no new image is begun just to end it.
        if (abortRequested && abortStep()) {
            stepBusy = false;
            return;
        }
        if (savingFailed_) {
            endUnsaved();
            stepBusy = false;
            return;
        }
        beginImage();
    }

    const int framesPerImage = c_.settings.framesPerImage;
    // Both numbers count up from counters that run down: with 5 frames per image and framesLeft 5
    // the title says frame 1 of 5, and with 10 images and imagesLeft 8 it says image 3 of 10.
    host.setWindowTitle(common::format("Nightjar - capturing frame %d of %d; image %d of %d",
                                       framesPerImage - framesLeft + 1, framesPerImage,
                                       imageNumber(), c_.settings.totalImages));
    host.focusView();

    // These flags describe the frame of this step alone; a value left from the last step would
    // make the checks below judge the wrong frame.
    grabTried_ = false;
    grabbed_ = false;
    twainTwoFiles_ = false;
    exposurePhase();
    sources::FrameSource* source = c_.hooks.frameSource();
    // A step that tried no grab is not a failure here; a lost device is one in either case.
    if ((grabTried_ && !grabbed_) || (source && source->deviceLost())) {
        frameNotTaken();
        stepBusy = false;
        return;
    }
    // Returns before framesLeft is counted down, so a frame that did not arrive is not counted as
    // taken.
    if (!acquireFrame()) {
        stepBusy = false;
        return;
    }
    if (twainTwoFiles_ && c_.longExposure.sac8MatchFields && !c_.image.colourImages)
        c_.hooks.balanceFields();

    // Counted before the guide hook and endImage(), so both see the number of frames still to
    // come.
    framesLeft--;
    c_.hooks.guideFrameStep();
    if (framesLeft == 0) endImage();
    // A command run after the frame finds the image of this frame on disk.
    afterSaves([this] { c_.hooks.frameTaken(); });
    stepBusy = false;
}

// True when the sequence has ended; otherwise the image under way is
// finished with this frame.
bool CaptureSequence::abortStep() {
    host::Host& host = c_.host;
    if (waitCursorShown_) {
        host.popWaitCursor();
        waitCursorShown_ = false;
    }
    sources::FrameSource* source = c_.hooks.frameSource();
    if (source && source->kind() == common::SourceKind::twain)
        host.stopTimer(host::twainButtonTimer);
    host.setWindowTitle("Aborting - please wait");
    // When the last image is already complete, no new one is begun just to end it.
    if (framesLeft < 1) {
        endSequence();
        return true;
    }
    // Makes the current frame the last of the last image: step() brings framesLeft to 0,
    // endImage() runs and countImage() normally brings imagesLeft to 0. In a log series
    // countImage() may leave imagesLeft at 1; the next step then comes back here with framesLeft 0
    // and ends the sequence.
    imagesLeft = 1;
    framesLeft = 1;
    return false;
}

void CaptureSequence::waitForTimeLapse() {
    if (c_.settings.timeLapseMs > 0) waitUntil(nextImageClock);
}

// Sets up the counters and time stamps of a new image, after any time-lapse wait, so that
// imageTime is when the image really began.
void CaptureSequence::beginImage() {
    host::Host& host = c_.host;
    clearImage(c_.image, c_.drift.enabled);
    framesLeft = c_.settings.framesPerImage;
    // Added to the due time and not to the present time, so delays do not build up. With a lapse
    // of 10000 and a start at clock 5000, images are due at 5000, 15000 and 25000; if the second
    // begins late at 17000, the third is still due at 25000.
    if (c_.settings.timeLapseMs > 0) nextImageClock += c_.settings.timeLapseMs;
    const host::WallTime now = host.wallClock();
    c_.image.meta.imageTime = now.seconds;
    c_.image.meta.imageMillis = static_cast<std::uint16_t>(now.millis);
    imageStartClock = host.processClockMs();
}

// ------------------------------------------------------------ end image ---

std::string CaptureSequence::imagePath(const std::string& name) const {
    return directory_ + name;
}

// The next name of this pattern whose file does not exist yet: a capture
// never replaces an image that is already on disk.
std::string CaptureSequence::freeFileName(const std::string& pattern) {
    common::CaptureSettings& settings = c_.settings;
    // Remembered for the notice below. fileNumber itself is moved on, and the caller adds one
    // after using the name: if 007 and 008 exist, the name gets 009 and the next search starts at
    // 010.
    const int first = settings.fileNumber;
    auto taken = [&](const std::string& name) {
        const std::string path = imagePath(name);
        // A name handed to the writer thread is taken before its file appears.
        if (writer_->reserved(path)) return true;
        if (!c_.image.colourImages) return fileExists(path);
        // A colour image is looked for as three files with the tag before the extension, such as
        // x007(red).fit for x007.fit. One of them is enough to make the number taken.
        const std::size_t dot = path.rfind('.');
        for (const char* tag : {"(red)", "(grn)", "(blu)"})
            if (fileExists(std::string(path).insert(dot, tag))) return true;
        return false;
    };
    std::string name =
        common::format(pattern.c_str(), settings.fileNamePrefix.c_str(), settings.fileNumber);
    // The limit keeps the increment from overflowing and ends the search at the largest number.
    while (taken(name) && settings.fileNumber < std::numeric_limits<int>::max()) {
        settings.fileNumber++;
        name =
            common::format(pattern.c_str(), settings.fileNamePrefix.c_str(), settings.fileNumber);
    }
    if (settings.fileNumber != first) {
        const std::string notice =
            common::format("File number moved on from %03d to %03d: the files existed already",
                           first, settings.fileNumber);
        logLine(notice);
        // A script's ranges name fixed files: whoever started an unattended
        // run must see that its files have other numbers.
        c_.host.consoleLine(notice);
    }
    return name;
}

// The progress line of an unattended run. A log-exposure series saves
// several files per image, so its count has no total.
void CaptureSequence::reportSaved(const std::string& name) {
    ++imagesEnded_;
    c_.host.consoleLine(c_.longExposure.logExposures
                            ? common::format("image %d saved: %s", imagesEnded_, name.c_str())
                            : common::format("image %d of %d saved: %s", imagesEnded_,
                                             c_.settings.totalImages, name.c_str()));
}

// Finishes a complete image in a fixed order: demosaic, calibrate, save, display, guide, stack,
// count. Calibration comes before saving and stacking, so the file and the sum both hold the
// calibrated image.
void CaptureSequence::endImage() {
    imagefiles::WorkingImage& image = c_.image;
    common::CaptureSettings& settings = c_.settings;
    CaptureHooks& hooks = c_.hooks;

    if (settings.rawColour && image.colourImages) demosaicRaw(image, c_.rawMatrix);
    hooks.calibrateImage();

    if (settings.saveFits) {
        const std::string name = freeFileName("%s%03d.fit");
        saveFinished(name, true);
        statusText = common::format("%s (%03d)", name.c_str(), imagesLeft);
        settings.fileNumber++;
    } else {
        statusText = common::format("(%03d)", imagesLeft);
    }
    if (settings.saveAvi && aviOpen_) hooks.appendAviImage();

    if (settings.focusAid) recordFocusValue(image, focusValue(image));

    hooks.setCaption(statusText);
    // Read before imageDone_ is set further down; guiding and both stacking methods depend on it.
    const bool firstImage = !imageDone_;
    const bool lastImage = imagesLeft == 1;
    if (settings.displayDuringCapture || lastImage) {
        image.meta.imageValid = true;
        const bool autoContrast =
            settings.autoContrastMode == common::AutoContrastMode::all ||
            (settings.autoContrastMode == common::AutoContrastMode::last && lastImage);
        hooks.showImage(imagesLeft == settings.totalImages || lastImage ? host::redrawFull
                                                                        : host::redrawCaptureImage,
                        autoContrast);
    } else {
        image.meta.imageValid = false;
        hooks.showCaptionOnly();
    }
    // Nothing more can be kept: no reference star is asked for, no image
    // added to a stack that could not be saved either.
    if (savingFailed_) {
        endUnsaved();
        return;
    }

    if (hooks.autoguidingActive() && imagesLeft > 1) {
        if (firstImage) {
            // With the timer stopped no step can start while the star is being chosen. The state
            // is not idle either, so start() still refuses a second sequence.
            c_.host.stopTimer(host::captureTimer);
            state = CaptureState::choosingReference;
            reference_ = hooks.selectReferenceStar();
            state = CaptureState::running;
            c_.host.startTimer(host::captureTimer, captureTickMs);
        } else {
            hooks.guideImageStep();
        }
    }
    if (settings.autoAddAligned) autoAddAligned(firstImage);
    if (settings.autoAddFixed) autoAddFixed(firstImage);
    imageDone_ = true;

    // Called before the count, so the hook still sees this image included in imagesLeft.
    hooks.imageFinished();
    countImage();
    if (imagesLeft == 0) endSequence();
}

void CaptureSequence::autoAddFixed(bool firstImage) {
    imagefiles::WorkingImage& image = c_.image;
    for (int channel = 0; channel < image.channelCount(); ++channel) {
        imagefiles::Plane& stack = image.stackPlane(channel);
        const imagefiles::Plane& plane = image.plane(channel);
        // The first image replaces the stack's content, so nothing has to be cleared beforehand;
        // later ones are added pixel by pixel at the same position.
        if (firstImage) {
            stack = plane;
        } else {
            for (std::size_t i = 0; i < stack.size() && i < plane.size(); ++i) stack[i] += plane[i];
        }
    }
}

void CaptureSequence::autoAddAligned(bool firstImage) {
    imagefiles::WorkingImage& image = c_.image;
    if (firstImage) {
        for (int channel = 0; channel < image.channelCount(); ++channel)
            image.stackPlane(channel) = image.plane(channel);
        // With guiding active the star was already asked for in endImage(), and that reference_
        // serves here as well.
        if (!c_.hooks.autoguidingActive()) {
            c_.host.stopTimer(host::captureTimer);
            state = CaptureState::choosingReference;
            reference_ = c_.hooks.selectReferenceStar();
            state = CaptureState::running;
            c_.host.startTimer(host::captureTimer, captureTickMs);
        }
        alignDx_ = 0;
        alignDy_ = 0;
        return;
    }
    // The offset of the previous image goes into the search and is replaced by the result, so it
    // follows a star that wanders from image to image. Without a reference star it stays at 0, 0.
    if (reference_) {
        const AlignOffset best = findPatchOffset(image, *reference_, c_.hooks.darkForMatching(),
                                                 AlignOffset{alignDx_, alignDy_}, 8);
        alignDx_ = best.dx;
        alignDy_ = best.dy;
    }
    addShiftedIntoStack(image, AlignOffset{alignDx_, alignDy_});
}

// In a log series one count of imagesLeft covers all exposures of all steps. With 2 steps of 3
// exposures, calls 1 to 3 use up the first step, calls 4 to 6 the second, and imagesLeft falls by
// one at the sixth.
void CaptureSequence::countImage() {
    if (!c_.longExposure.logExposures) {
        imagesLeft--;
        return;
    }
    if (--logExposuresLeft > 0) return;
    if (--logStepsLeft == 0) {
        imagesLeft--;
        if (imagesLeft > 0) logStepsLeft = c_.longExposure.logSteps;
    }
    // Refills the exposures for the next step or the next round of steps. After the last round
    // logStepsLeft is 0 and nothing is refilled.
    if (logStepsLeft > 0) logExposuresLeft = logExposuresPerStep();
}

// --------------------------------------------------------- end sequence ---

void CaptureSequence::endSequence() {
    host::Host& host = c_.host;
    imagefiles::WorkingImage& image = c_.image;
    common::CaptureSettings& settings = c_.settings;
    CaptureHooks& hooks = c_.hooks;

    // Stopped first, because finishSaves() below pumps messages and a tick arriving then would
    // begin another step.
    host.stopTimer(host::captureTimer);
    const bool autoContrastWanted = settings.autoContrastMode != common::AutoContrastMode::none;
    if (c_.drift.enabled) {
        driftToImage(image);
        image.meta.imageValid = true;
        hooks.showImage(host::redrawFull, autoContrastWanted);
    }
    // autoAdd_ was fixed when the stack planes were allocated, so changing the setting during the
    // capture does not alter what happens here.
    if (autoAdd_) {
        for (int channel = 0; channel < image.channelCount(); ++channel)
            image.plane(channel) = std::move(image.stackPlane(channel));
        image.stackRed.clear();
        image.stackGreen.clear();
        image.stackBlue.clear();
        // The sum shares the running file number: after images 001 to 003 it becomes sum-004, and
        // the next capture starts looking at 005. It is saved as uncounted, since it is not one of
        // the images of the series.
        const std::string name = freeFileName("%ssum-%03d.fit");
        if (!savingFailed_) saveFinished(name, false);
        settings.fileNumber++;
        hooks.setCaption(name);
        image.meta.imageValid = true;
        hooks.showImage(host::redrawFull, autoContrastWanted);
    }
    image.frameBuffer = {};
    image.secondFrameBuffer = {};
    image.scratchBuffer = {};
    // Whatever runs once the capture has ended (a script, the stack, the
    // bridge) finds the files complete.
    finishSaves();
    if (waitCursorShown_) {
        host.popWaitCursor();
        waitCursorShown_ = false;
    }
    // From here running() is false, which the hooks called below can see.
    state = CaptureState::idle;
    // Lets the first image of the next sequence start a new stack and choose its own reference
    // star.
    imageDone_ = false;
    reference_.reset();

    // Also when guiding was switched off meanwhile: the relays go back to
    // rest and a port guiding opened is closed.
    hooks.stopGuiding();
    hooks.layoutWindow();
    hooks.sequenceFinished();
    if (aviOpen_) {
        hooks.closeAviOutput();
        aviOpen_ = false;
    }
    host.playSound("ding.wav", true);
    logLine("End capture");
}

}  // namespace nj::capture
