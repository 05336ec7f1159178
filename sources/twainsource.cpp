/*
 * Takes single images from one SANE device and hands them on as a clipboard bitmap or a file.
 * connect has to come first; each grab then replaces frame_, and haveFrame_ tells the copy and
 * save methods whether it holds a valid image.
 */
#include "sources/twainsource.h"

#include "sources/videoframefiles.h"

namespace nj::sources {

TwainSource::TwainSource(host::Clipboard& clipboard, SaneDeviceInfo device)
    : clipboard_(clipboard), device_(std::move(device)) {}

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
    const SaneOutcome outcome = scanner_.acquire(frame_, acquireTimeoutMs);
    // Once set, lost_ makes every later grab fail at once until connect clears it; other failures
    // leave the device open for another try.
    if (outcome == SaneOutcome::deviceGone || outcome == SaneOutcome::timedOut) lost_ = true;
    haveFrame_ = outcome == SaneOutcome::ok;
    return haveFrame_;
}

bool TwainSource::copyFrameToClipboard() {
    if (!haveFrame_) return false;
    clipboard_.setClipboardBitmap(clipboardBitmapOf(frame_));
    return true;
}

bool TwainSource::saveFrameToFile(const std::string& path) {
    return haveFrame_ && writeVideoFrameFile(path, frame_);
}

bool TwainSource::acquireToFile(const std::string& path) {
    return grab() && saveFrameToFile(path);
}

}  // namespace nj::sources
