#include "sources/artemissource.h"

#include <algorithm>
#include <chrono>

#include "common/textformat.h"

namespace nj::sources {

ArtemisSource::ArtemisSource(host::Host& host, imagefiles::WorkingImage& image, std::string library,
                             ArtemisCapture capture)
    : host_(host), image_(image), libraryName_(std::move(library)), capture_(std::move(capture)) {}

bool ArtemisSource::connect(int) {
    disconnect();
    library_.load(libraryName_);
    library_.connect(1, -1);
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

void ArtemisSource::disconnect() {
    if (library_.loaded()) library_.connect(0, -1);
    library_.unload();
    connected_ = false;
}

void ArtemisSource::waitExposure(int ms) {
    const std::int64_t end = host_.processClockMs() + ms;
    std::int64_t shown = -1;
    for (std::int64_t now = host_.processClockMs(); now < end && !capture_.abortRequested();
         now = host_.processClockMs()) {
        const std::int64_t seconds = (end - now) / 1000;
        if (seconds != shown) {
            shown = seconds;
            host_.setWindowTitle(common::format(
                "Nightjar - exposure %d seconds remaining (image %d/%d)", static_cast<int>(seconds),
                capture_.imageNumber(), capture_.totalImages()));
        }
        host_.pumpMessagesUntil(std::min(end, now + 50));
    }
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

bool ArtemisSource::grab() {
    if (!connected_ || lost_) return false;
    const int ms = std::max(capture_.exposureMs(), 0);
    if (!library_.isConnected() || !library_.startExposure(static_cast<float>(ms / 1000.0))) {
        lost_ = true;
        return false;
    }
    waitExposure(ms);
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
    const std::uint16_t* pixels = library_.imageBuffer();
    const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    if (!pixels || image_.planeRed.size() != count) return false;
    std::copy(pixels, pixels + count, image_.planeRed.begin());
    exposureMadeSeconds_ = ms / 1000.0;
    host_.setWindowTitle("Image readout finished");
    return true;
}

}  // namespace nj::sources
