#include "app/view/nightjarview.h"

#include <ctime>
#include <filesystem>

#include "capture/imageops.h"
#include "capture/textformat.h"

namespace nj::app {

namespace {

std::string startTimePrefix(const host::WallTime& now) {
    std::tm local{};
    const std::time_t seconds = now.seconds;
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d-%H%M-", &local);
    return text;
}

std::string currentDirectory() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::current_path(error);
    return error ? std::string() : capture::withTrailingSeparator(path.string());
}

}  // namespace

CNightjarView::CNightjarView(host::Host& host)
    : capture({host, image, captureSettings, longExposure, drift, rawMatrix, *this}), host_(host) {
    captureSettings.fileNamePrefix = startTimePrefix(host.wallClock());
    captureSettings.imageDirectory = currentDirectory();
    host_.setTimerListener(this);
}

CNightjarView::~CNightjarView() {
    host_.setTimerListener(nullptr);
    if (source_) source_->disconnect();
}

std::string commandText(CommandId id) {
    switch (id) {
        case CommandId::captureStart:
            return "&Start";
        case CommandId::fileLoadFits:
            return "Load &FITS image";
        case CommandId::fileSaveFits:
            return "Save FI&TS file";
        case CommandId::fileSave16:
            return "&Save as 16-bit file";
        case CommandId::fitsHeader:
            return "&Header";
    }
    return {};
}

CommandState CNightjarView::commandState(CommandId id) const {
    CommandState state;
    state.text = commandText(id);
    switch (id) {
        case CommandId::captureStart:
            state.enabled = connectedSource() != nullptr;
            break;
        case CommandId::fileSaveFits:
        case CommandId::fileSave16:
            state.enabled = image.meta.imageValid;
            break;
        case CommandId::fileLoadFits:
        case CommandId::fitsHeader:
            break;
    }
    return state;
}

void CNightjarView::runCommand(CommandId id) {
    if (!commandState(id).enabled) return;
    switch (id) {
        case CommandId::captureStart:
            capture.start();
            break;
        case CommandId::fileLoadFits:
            loadFitsCommand();
            break;
        case CommandId::fileSaveFits:
            saveFitsCommand();
            break;
        case CommandId::fileSave16:
            save16Command();
            break;
        case CommandId::fitsHeader:
            fitsHeaderCommand();
            break;
    }
}

void CNightjarView::onTimer(int id) {
    if (id == host::captureTimer && !capture.stepBusy) capture.step();
}

void CNightjarView::onKey(ViewKey key) {
    capture.requestAbort();
    if (key == ViewKey::escape) host_.playSound("ding.wav", false);
}

// -------------------------------------------------------------- sources ---

bool CNightjarView::connectSource(std::unique_ptr<sources::FrameSource> source, int index) {
    if (!source) return false;
    disconnectSource();
    if (source->kind() == sources::SourceKind::vfw)
        host_.statusLog(capture::format("VfW driver %d connected", index));
    if (!source->connect(index)) {
        host_.message("Sorry, the video capture device is not accessible");
        return false;
    }
    const sources::FrameSize size = source->frameSize();
    source_ = std::move(source);
    if (static_cast<std::int64_t>(size.width) * size.height <= sources::maxFramePixels &&
        size.width > 0 && size.height > 0) {
        image.imageWidth = size.width;
        image.imageHeight = size.height;
        image.meta.imageValid = false;
    } else {
        host_.message("Use Options..Video Format to reduce the image size");
    }
    layoutWindow();
    return true;
}

void CNightjarView::disconnectSource() {
    if (!source_) return;
    source_->disconnect();
    source_.reset();
}

sources::FrameSource* CNightjarView::connectedSource() const {
    return source_ && source_->isConnected() ? source_.get() : nullptr;
}

// -------------------------------------------------------- capture hooks ---

void CNightjarView::layoutWindow() {
    host_.fitWindowToImage(image.imageWidth, image.imageHeight);
}

void CNightjarView::showImage(int redrawHint, bool autoContrast) {
    display.levelsValid = false;
    if (autoContrast) display.autoContrastRequest = true;
    host_.requestRedraw(redrawHint);
}

void CNightjarView::showCaptionOnly() {
    display.levelsValid = true;
    host_.requestRedraw(host::redrawCaptionOnly);
}

void CNightjarView::setCaption(const std::string& text) {
    display.imageCaption = text;
    lastFileText = text;
}

}  // namespace nj::app
