#include "sources/simulatorsource.h"

#include <algorithm>
#include <cstddef>

#include "capture/dibframe.h"

namespace nj::sources {

namespace {

constexpr int vfwDriverSlots = 5;
// Far above any real camera; keeps a mistaken size from exhausting memory.
constexpr int maxSide = 16384;

}  // namespace

SimulatorSource::SimulatorSource(host::Clocks& clocks, host::Clipboard& clipboard,
                                 const SkyParameters& parameters)
    : clocks_(clocks), clipboard_(clipboard), sky_(parameters), startMs_(clocks.processClockMs()) {}

bool SimulatorSource::connect(int index) {
    if (index < 0 || index >= vfwDriverSlots) return false;
    connected_ = true;
    deviceIndex_ = index;
    return true;
}

void SimulatorSource::disconnect() {
    connected_ = false;
    liveVideo_ = LiveVideoMode::none;
    haveFrame_ = false;
    frame_ = {};
}

SourceCapabilities SimulatorSource::capabilities() const {
    SourceCapabilities caps;
    if (!connected_) return caps;
    caps.deviceIndex = deviceIndex_;
    caps.captureInitialised = true;
    return caps;
}

FrameSize SimulatorSource::frameSize() const {
    return {sky_.parameters().width, sky_.parameters().height};
}

double SimulatorSource::elapsedSeconds() const {
    return static_cast<double>(clocks_.processClockMs() - startMs_) / 1000.0;
}

bool SimulatorSource::grab() {
    if (!connected_) return false;
    sky_.renderInto(frame_, elapsedSeconds(), sky_.exposureSeconds());
    haveFrame_ = true;
    return true;
}

bool SimulatorSource::copyFrameToClipboard() {
    if (!connected_ || !haveFrame_) return false;
    // Clipboard bitmaps are top row first, as the frame is kept.
    clipboard_.setClipboardBitmap(
        host::ClipboardBitmap{frame_.width, frame_.height, 24, frame_.topDownBgr});
    return true;
}

bool SimulatorSource::saveFrameToFile(const std::string& path) {
    if (!connected_ || !haveFrame_) return false;
    capture::DibFrame dib;
    dib.width = frame_.width;
    dib.height = frame_.height;
    dib.bitsPerPixel = 24;
    dib.pixels.resize(frame_.topDownBgr.size());
    const std::size_t row = static_cast<std::size_t>(frame_.width) * 3;
    for (int y = 0; y < frame_.height; ++y) {
        const auto from = frame_.topDownBgr.begin() + static_cast<std::ptrdiff_t>(y * row);
        const auto to =
            dib.pixels.begin() + static_cast<std::ptrdiff_t>((frame_.height - 1 - y) * row);
        std::copy_n(from, row, to);
    }
    return capture::writeDibFile(path, dib);
}

bool SimulatorSource::recordSequence(const std::string&, int) {
    // Recording is not available from this source yet.
    return false;
}

bool SimulatorSource::setFrameSize(int width, int height) {
    if (width < 1 || height < 1 || width > maxSide || height > maxSide) return false;
    if (!sky_.setFrameSize(width, height)) return false;
    // A frame of the old size must not be handed out as one of the new.
    haveFrame_ = false;
    frame_ = {};
    return true;
}

void SimulatorSource::setDrift(double xPixelsPerMinute, double yPixelsPerMinute) {
    sky_.setDrift(xPixelsPerMinute, yPixelsPerMinute);
}

void SimulatorSource::setColour(bool colour) {
    sky_.setColour(colour);
}

}  // namespace nj::sources
