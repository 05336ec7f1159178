#include "sources/artemissource.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "common/textformat.h"
#include "host/pumpwhile.h"
#include "sources/artemiscontrols.h"
#include "sources/controlsdialog.h"

namespace nj::sources {

namespace {

constexpr int connectPollMs = 20;
// How long a control the camera was given may take to show its new value.
constexpr int controlTakeMs = 1000;

}  // namespace

ArtemisSource::ArtemisSource(host::Host& host, imagefiles::WorkingImage& image, std::string library,
                             ArtemisCapture capture)
    : host_(host), image_(image), libraryName_(std::move(library)), capture_(std::move(capture)) {}

bool ArtemisSource::connect(int) {
    disconnect();
    library_.load(libraryName_);
    library_.useServer(capture_.server, capture_.device);
    if (!connectCamera()) {
        disconnect();
        return false;
    }
    ArtemisPropertiesRecord properties{};
    library_.properties(properties);
    width_ = properties.pixelsX;
    height_ = properties.pixelsY;
    library_.setAmplifierSwitched(1);
    if (properties.cameraFlags != 0) library_.fifo(1);
    connected_ = library_.isConnected() != 0 && width_ > 0 && height_ > 0;
    lost_ = false;
    // Nothing of a failed connection is kept running.
    if (!connected_) disconnect();
    return connected_;
}

// The library's connect waits for the server and the camera; it runs on a
// thread of its own while the window goes on. Escape or the limit asks the
// library to give up, and the thread is waited for before anything else
// touches the library.
bool ArtemisSource::connectCamera() {
    // Every entry point the thread and this loop use is looked up here, so
    // that neither changes the library's table while the other reads it.
    const bool cancellable = library_.has("ArtemisCancelConnect");
    library_.has("ArtemisConnect");
    int answer = 0;
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(connectLimitMs_);
    const std::uint64_t escapes = capture_.escapeCount ? capture_.escapeCount() : 0;
    bool givenUp = false;
    host::runWhilePumping(
        host_, host_, [&] { answer = library_.connect(1, -1); },
        [&] {
            const bool escaped = capture_.escapeCount && capture_.escapeCount() != escapes;
            if (!givenUp && cancellable && (escaped || std::chrono::steady_clock::now() > limit)) {
                library_.cancelConnect();
                givenUp = true;
            }
        },
        connectPollMs);
    return !givenUp && answer != 0;
}

void ArtemisSource::disconnect() {
    if (library_.loaded()) library_.connect(0, -1);
    library_.unload();
    connected_ = false;
}

FrameSize ArtemisSource::frameSize() const {
    int width = 0, height = 0;
    if (connected_ && library_.frameSize(width, height) && width > 0 && height > 0)
        return {width, height};
    return {width_, height_};
}

bool ArtemisSource::waitExposure(int ms) {
    const std::int64_t end = host_.processClockMs() + ms;
    std::int64_t shown = -1;
    for (std::int64_t now = host_.processClockMs(); now < end && !capture_.abortRequested();
         now = host_.processClockMs()) {
        // A server that went away ends the exposure at once.
        if (!library_.isConnected()) return false;
        const std::int64_t seconds = (end - now) / 1000;
        if (seconds != shown) {
            shown = seconds;
            host_.setWindowTitle(common::format(
                "Nightjar - exposure %d seconds remaining (image %d/%d)", static_cast<int>(seconds),
                capture_.imageNumber(), capture_.totalImages()));
        }
        host_.pumpMessagesUntil(std::min(end, now + 50));
    }
    return true;
}

// The camera works in real time whatever clock the window keeps, so the
// limit is on the steady clock. The window goes on meanwhile, and a stop key
// ends the wait with the exposure stopped on the camera.
ArtemisSource::Readout ArtemisSource::waitReadout() {
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(readoutLimitMs_);
    while (!library_.imageReady()) {
        if (capture_.abortRequested()) {
            library_.abortExposure();
            return Readout::aborted;
        }
        if (std::chrono::steady_clock::now() > limit || !library_.isConnected())
            return Readout::failed;
        host_.pumpMessagesUntil(host_.processClockMs() + readoutPollMs);
    }
    return Readout::ready;
}

// The library copies its image under its own lock, with the image's size;
// one without that entry point hands out its buffer at the connect size.
bool ArtemisSource::readImage() {
    const int planeWidth = image_.imageWidth;
    const int planeHeight = image_.imageHeight;
    const std::size_t count = image_.planeRed.size();
    if (library_.has("ArtemisCopyImage")) {
        std::vector<std::uint16_t> pixels(count);
        int width = 0, height = 0;
        const bool copied =
            library_.copyImage(pixels.data(), static_cast<int>(count), width, height) != 0;
        if (!copied || width != planeWidth || height != planeHeight) {
            if (width > 0 && height > 0) {
                host_.statusLog(common::format("Camera image %dx%d does not fit the %dx%d frame",
                                               width, height, planeWidth, planeHeight));
                host_.message(common::format(
                    "The camera sent a %d x %d image for a %d x %d frame (its frame or binning "
                    "changed during the capture).\nThe capture has been stopped; start it again "
                    "to capture at the new size.",
                    width, height, planeWidth, planeHeight));
                if (capture_.stopCapture) capture_.stopCapture();
            }
            return false;
        }
        std::copy(pixels.begin(), pixels.end(), image_.planeRed.begin());
        return true;
    }
    const std::uint16_t* pixels = library_.imageBuffer();
    const std::size_t expected =
        static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    if (!pixels || count != expected) return false;
    std::copy(pixels, pixels + count, image_.planeRed.begin());
    return true;
}

bool ArtemisSource::showSourceDialog() {
    if (!connected_) return false;
    DeviceControlAccess access;
    access.query = [this] { return artemisControls(library_); };
    access.set = [this](std::uint32_t id, std::int64_t value) {
        if (!library_.setControl(static_cast<int>(id), static_cast<double>(value))) return false;
        // The camera answers in its own time: the dialog shows the value
        // once it is taken (the window goes on meanwhile).
        const auto limit =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(controlTakeMs);
        for (;;) {
            ArtemisControlRecord now{};
            if (library_.getControl(static_cast<int>(id), now) && std::llround(now.value) == value)
                return true;
            if (std::chrono::steady_clock::now() > limit) return true;
            host_.pumpMessagesUntil(host_.processClockMs() + readoutPollMs);
        }
    };
    return runControlsDialog(host_, "INDI camera", access);
}

bool ArtemisSource::grab() {
    if (!connected_ || lost_) return false;
    const int ms = std::max(capture_.exposureMs(), 0);
    if (!library_.isConnected() || !library_.startExposure(static_cast<float>(ms / 1000.0))) {
        lost_ = true;
        return false;
    }
    if (!waitExposure(ms)) {
        lost_ = true;
        return false;
    }
    host_.setWindowTitle("Exposure time complete - awaiting image");
    switch (waitReadout()) {
        case Readout::ready:
            break;
        case Readout::aborted:
            return false;  // the camera stays connected for the next capture
        case Readout::failed:
            lost_ = true;  // reported by the capture as a camera that is gone
            return false;
    }
    host_.setWindowTitle("Image readout started");
    if (!readImage()) return false;
    ArtemisImageCardsRecord cards{};
    image_.meta.cameraCards.clear();
    if (library_.imageCards(cards)) image_.meta.cameraCards = artemisCards(cards);
    exposureMadeSeconds_ = ms / 1000.0;
    host_.setWindowTitle("Image readout finished");
    return true;
}

}  // namespace nj::sources
