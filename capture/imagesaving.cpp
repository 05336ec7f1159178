// The capture sequence and the folder its images go to: a warning before a
// series that will not fit, the hand-over of finished images to the writer
// thread, and one message and the end of the sequence when images cannot be
// written there.
#include <algorithm>
#include <filesystem>

#include "capture/capturesequence.h"
#include "common/textformat.h"
#include "imagefiles/fitscard.h"

namespace nj::capture {

namespace {

// Finished images waiting for the writer at most; a card slower than the
// capture holds the capture back here rather than fill the memory.
constexpr int maxPendingSaves = 4;
// How long the end of a sequence waits for its images, in slices short
// enough to keep the window alive.
constexpr int finishSlicesMs = 20;
constexpr int finishLimitMs = 60000;
// A save this much older than the present is waited for where the sequence
// looks at the writer: on a card that slow the capture keeps pace with it,
// and on virtual time a failure comes back at a defined image.
constexpr int saveLagMs = 500;

// The folder as the user knows it, without the separator we add.
std::string folderName(const std::string& directory) {
    if (directory.size() > 1 && directory.back() == '/')
        return directory.substr(0, directory.size() - 1);
    return directory;
}

}  // namespace

// What the FITS files of the whole series take on disk: one header record
// and the padded data per file (the header of a capture fits one record).
double CaptureSequence::seriesBytes() const {
    const imagefiles::WorkingImage& image = c_.image;
    const common::LongExposureSettings& le = c_.longExposure;
    auto fileBytes = [](int width, int height) {
        const std::size_t data = static_cast<std::size_t>(std::max(width, 0)) *
                                 static_cast<std::size_t>(std::max(height, 0)) * 4;
        return static_cast<double>(imagefiles::fitsRecordSize + data +
                                   imagefiles::fitsDataPadding(data));
    };
    const bool drift = c_.drift.enabled;
    const double perImage = (drift ? fileBytes(image.driftWidth, image.driftHeight)
                                   : fileBytes(image.imageWidth, image.imageHeight)) *
                            image.channelCount();
    double imagesPerSequence = 1;
    if (le.logExposures) {
        const int steps = std::clamp(le.logSteps, 1, 30);
        imagesPerSequence = le.logProportional ? (1 << steps) - 1 : steps;
    }
    double bytes = 0;
    if (c_.settings.saveFits)
        bytes += perImage * imagesPerSequence * std::max(c_.settings.totalImages, 0);
    if (autoAdd_) bytes += fileBytes(image.imageWidth, image.imageHeight) * image.channelCount();
    return bytes;
}

void CaptureSequence::checkFreeSpace() {
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(directory_, error);
    if (error) return;
    const double needed = seriesBytes();
    const auto available = static_cast<double>(space.available);
    if (needed <= available) return;
    c_.host.message(common::format(
        "The images of this series will not fit in %s: they need about %.1f MB and %.1f MB is "
        "free",
        folderName(directory_).c_str(), needed / 1e6, available / 1e6));
}

void CaptureSequence::imagesNotSaved(const SaveFailure& failure) {
    if (savingFailed_) return;
    savingFailed_ = true;
    const std::string text = common::format("Images cannot be saved in %s: %s",
                                            folderName(directory_).c_str(), failure.reason.c_str());
    logLine(text);
    if (!failure.reported) c_.host.message(text);
}

void CaptureSequence::saveFinished(const std::string& name, bool counted) {
    collectSaves();
    if (savingFailed_) return;  // the sequence ends with this image
    const std::string path = imagePath(name);
    std::optional<ImageSave> save = c_.hooks.imageSave(path);
    if (!save) {
        if (const std::optional<SaveFailure> failure = c_.hooks.saveImage(path))
            imagesNotSaved(*failure);
        else if (counted)
            reportSaved(name);
        return;
    }
    if (counted)
        save->saved = [this, name, then = std::move(save->saved)] {
            if (then) then();
            reportSaved(name);
        };
    waitForWriter([this](int waitMs) { return writer_->pendingBelow(maxPendingSaves, waitMs); });
    lastHandedOver_ = writer_->submit(path, std::move(*save), c_.host.processClockMs());
}

void CaptureSequence::waitForWriter(const std::function<bool(int waitMs)>& done) {
    // A stop key pressed before this wait is not one that ends it.
    const int stopPresses = stopPresses_;
    for (int waited = 0; !done(0) && waited < finishLimitMs && stopPresses_ == stopPresses;
         waited += finishSlicesMs) {
        c_.host.pumpMessagesUntil(c_.host.processClockMs());
        if (done(finishSlicesMs)) break;
    }
}

void CaptureSequence::collectSaves() {
    const std::int64_t overdue = c_.host.processClockMs() - saveLagMs;
    waitForWriter([this, overdue](int waitMs) { return writer_->doneUpTo(overdue, waitMs); });
    collectFinished();
}

void CaptureSequence::collectFinished() {
    for (FinishedSave& done : writer_->collect()) {
        // Once saving has failed the sequence is over; the same trouble is
        // not told again for the images that were still queued.
        if (!done.failure || !savingFailed_)
            for (const host::MessageBoxRequest& message : done.messages)
                c_.host.messageBox(message);
        if (done.failure)
            imagesNotSaved(*done.failure);
        else if (done.saved)
            done.saved();
        lastCollected_ = done.number;
        runAfterSaves(done.number);
    }
}

void CaptureSequence::runAfterSaves(std::uint64_t upTo) {
    while (!afterSaves_.empty() && afterSaves_.front().first <= upTo) {
        const std::function<void()> then = std::move(afterSaves_.front().second);
        afterSaves_.erase(afterSaves_.begin());
        then();
    }
}

void CaptureSequence::afterSaves(std::function<void()> then) {
    if (lastHandedOver_ <= lastCollected_) {
        then();
        return;
    }
    afterSaves_.emplace_back(lastHandedOver_, std::move(then));
}

void CaptureSequence::finishSaves() {
    waitForWriter([this](int waitMs) { return writer_->pendingBelow(1, waitMs); });
    collectFinished();
    // A stop key or the limit ended the wait: what was to follow the images
    // still on their way follows now.
    runAfterSaves(lastHandedOver_);
}

void CaptureSequence::endUnsaved() {
    imagesLeft = 0;
    framesLeft = 0;
    endSequence();
}

}  // namespace nj::capture
