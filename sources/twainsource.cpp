/*
 * Runs each grab as one blocking scan and keeps its image in frame_, which the clipboard and file
 * calls then hand out. haveFrame_ says whether that image may be used, and lost_ refuses further
 * grabs until the next connect.
 */
#include "sources/twainsource.h"

#include "sources/videoframefiles.h"

namespace nj::sources {

namespace {

// The slice of window events between two looks at the scan.
constexpr int pumpSliceMs = 20;

}  // namespace

TwainSource::TwainSource(host::Host& host, SaneDeviceInfo device,
                         std::function<std::uint64_t()> escapeCount, int acquireLimitMs)
    : host_(host),
      device_(std::move(device)),
      escapeCount_(std::move(escapeCount)),
      acquireLimitMs_(acquireLimitMs) {}

bool TwainSource::connect(int) {
    lost_ = false;
    haveFrame_ = false;
    return scanner_.open(device_.name);
}

void TwainSource::disconnect() {
    scanner_.close();
    haveFrame_ = false;
}

bool TwainSource::grab() {
    // Whatever happens, an earlier image is not this one.
    haveFrame_ = false;
    if (!isConnected() || lost_) return false;
    const std::uint64_t escapes = escapeCount_ ? escapeCount_() : 0;
    // The callback keeps window events flowing during the scan and returns false to cancel once
    // the Escape count differs from the one taken before, say 5 after 4.
    const SaneOutcome outcome = scanner_.acquire(frame_, acquireLimitMs_, [&] {
        host_.pumpMessagesUntil(host_.processClockMs() + pumpSliceMs);
        return !escapeCount_ || escapeCount_() == escapes;
    });
    // Other outcomes, a cancelled scan among them, leave lost_ alone, so the next grab may try
    // again.
    if (outcome == SaneOutcome::deviceGone || outcome == SaneOutcome::timedOut) lost_ = true;
    haveFrame_ = outcome == SaneOutcome::ok;
    return haveFrame_;
}

bool TwainSource::copyFrameToClipboard() {
    if (!haveFrame_) return false;
    host_.setClipboardBitmap(clipboardBitmapOf(frame_));
    return true;
}

bool TwainSource::saveFrameToFile(const std::string& path) {
    return haveFrame_ && writeVideoFrameFile(path, frame_);
}

bool TwainSource::acquireToFile(const std::string& path) {
    return grab() && saveFrameToFile(path);
}

}  // namespace nj::sources
