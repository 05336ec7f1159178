#include "sources/simulatorsource.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "capture/dibframe.h"
#include "sources/avifilewriter.h"

namespace nj::sources {

namespace {

constexpr int vfwDriverSlots = 5;
// Far above any real camera; keeps a mistaken size from exhausting memory.
constexpr int maxSide = 16384;
// Video frame rate of the recordings: one frame per exposure, at most 30 a second.
constexpr double maxRecordingRate = 30.0;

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

double SimulatorSource::recordingFrameRate() const {
    const double exposure = sky_.exposureSeconds();
    return exposure > 0 ? std::min(maxRecordingRate, 1.0 / exposure) : maxRecordingRate;
}

bool SimulatorSource::recordSequence(const std::string& path, int timeLimitSeconds) {
    if (!connected_ || timeLimitSeconds < 0) return false;
    const double rate = recordingFrameRate();
    const auto frames =
        std::max<std::int64_t>(1, std::llround(static_cast<double>(timeLimitSeconds) * rate));
    const int width = sky_.parameters().width;
    const int height = sky_.parameters().height;

    AviFilePtr file = CreateAviFile(path);
    if (!file) return false;
    AviStreamHeader header;
    header.fccHandler = fourCC('D', 'I', 'B', ' ');
    header.rate = 1000000;
    header.scale = static_cast<std::uint32_t>(std::llround(1000000.0 / rate));
    header.frame = AviRect{0, 0, width, height};
    BitmapInfoHeader format;
    format.width = width;
    format.height = height;
    format.bitCount = 24;
    const std::size_t stride = dibStride(width, 24);
    format.sizeImage = static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height));
    if (CreateStream(*file, header) != AviStatus::ok || SetFormat(*file, format) != AviStatus::ok)
        return false;

    // The frames are rendered for the times they would be taken at; the
    // recording itself takes no clock time.
    const double start = elapsedSeconds();
    const double exposure = sky_.exposureSeconds();
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> dib(format.sizeImage, 0);
    SkyFrame frame;
    for (std::int64_t k = 0; k < frames; ++k) {
        sky_.renderInto(frame, start + static_cast<double>(k) / rate, exposure);
        for (int y = 0; y < height; ++y)
            std::copy_n(frame.topDownBgr.data() + static_cast<std::size_t>(y) * row, row,
                        dib.data() + static_cast<std::size_t>(height - 1 - y) * stride);
        if (WriteFrame(*file, k, dib) != AviStatus::ok) return false;
    }
    return ReleaseFile(file) == AviStatus::ok;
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
