/*
 * Serves frames of a simulated sky or planet as a capture device, timed by the process clock since
 * construction. Grabs, live video and recording all draw through renderAt(), which picks planet or
 * sky, but each has its own buffer (frame_, live_, recorded_), so none overwrites another's
 * picture. Recording runs only when called: startRecording() opens the file and fixes the number
 * of frames, continueRecording() writes those that have come due, and finishRecording() closes it.
 */
#include "sources/simulatorsource.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "imagefiles/dibframe.h"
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

// Unlike finishRecording(), this adds no frames that have come due; the recorder finishes with
// what it has. Emptying frame_ leaves livePicture() nothing to show afterwards.
void SimulatorSource::disconnect() {
    planet_.stopStream();
    recorder_.finish();
    connected_ = false;
    lastLiveMs_.reset();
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
    // The planet has a size of its own, so setFrameSize() has no effect on the result while it is
    // enabled.
    if (planet_.parameters().enabled) {
        const StreamLayout layout = planet_.streamLayout();
        return {layout.width, layout.height};
    }
    return {sky_.parameters().width, sky_.parameters().height};
}

void SimulatorSource::renderAt(SkyFrame& frame, double seconds) {
    if (!planet_.parameters().enabled) {
        sky_.renderInto(frame, seconds, sky_.exposureSeconds());
        return;
    }
    const PlanetParameters& p = planet_.parameters();
    // Made on first use and kept until setPlanet() drops it, so it matches the current parameters.
    if (!planetRenderer_) planetRenderer_ = std::make_unique<PlanetRenderer>(p);
    const StreamLayout layout = planetRenderer_->layout();
    planetRaw_.resize(layout.frameBytes());
    // The planet is drawn by frame number: at 25 Hz, 1.99 s gives frame 49. Negative times are
    // raised to 0 because converting a negative double to an unsigned integer is undefined.
    const auto n = static_cast<std::uint64_t>(std::max(seconds, 0.0) * p.frameRateHz);
    planetRenderer_->render(n, planetRaw_.data());
    frame.width = layout.width;
    frame.height = layout.height;
    frame.topDownBgr.resize(static_cast<std::size_t>(layout.width) * layout.height * 3);
    const bool wide = layout.pixelDepth > 8;
    // Deep values lose their low bits: at 12 bits, 4095 >> 4 = 255. Depths up to 8 are used
    // unscaled.
    const int shift = std::max(layout.pixelDepth - 8, 0);
    for (std::size_t i = 0; i < frame.topDownBgr.size() / 3; ++i) {
        const unsigned v =
            wide ? (planetRaw_[2 * i] | planetRaw_[2 * i + 1] << 8) >> shift : planetRaw_[i];
        // A raw value beyond its stated depth becomes white instead of wrapping to a dark one.
        const auto b = static_cast<std::uint8_t>(std::min(v, 255u));
        frame.topDownBgr[3 * i] = frame.topDownBgr[3 * i + 1] = frame.topDownBgr[3 * i + 2] = b;
    }
}

void SimulatorSource::setPlanet(const PlanetParameters& parameters) {
    // Ignored while streaming, so the size and rate of a running stream stay as they were.
    if (planet_.streaming()) return;
    planet_.setParameters(parameters);
    planetRenderer_.reset();
}

FrameStream* SimulatorSource::frameStream() {
    return connected_ && planet_.parameters().enabled ? &planet_ : nullptr;
}

double SimulatorSource::elapsedSeconds() const {
    return static_cast<double>(clocks_.processClockMs() - startMs_) / 1000.0;
}

bool SimulatorSource::grab() {
    if (!connected_) return false;
    renderAt(frame_, elapsedSeconds());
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
    imagefiles::DibFrame dib;
    dib.width = frame_.width;
    dib.height = frame_.height;
    dib.bitsPerPixel = 24;
    dib.pixels.resize(frame_.topDownBgr.size());
    const std::size_t row = static_cast<std::size_t>(frame_.width) * 3;
    // The DIB holds its bottom row first, so the rows are turned over: with 480 rows, row 0 goes
    // to row 479.
    for (int y = 0; y < frame_.height; ++y) {
        const auto from = frame_.topDownBgr.begin() + static_cast<std::ptrdiff_t>(y * row);
        const auto to =
            dib.pixels.begin() + static_cast<std::ptrdiff_t>((frame_.height - 1 - y) * row);
        std::copy_n(from, row, to);
    }
    return imagefiles::writeDibFile(path, dib);
}

double SimulatorSource::recordingFrameRate() const {
    const double exposure = sky_.exposureSeconds();
    // An exposure of 0.5 s gives 2 frames a second, 0.001 s is held at 30, and 0 avoids the
    // division.
    return exposure > 0 ? std::min(maxRecordingRate, 1.0 / exposure) : maxRecordingRate;
}

bool SimulatorSource::startRecording(const RecordingRequest& request) {
    if (!connected_ || recording() || request.timeLimitSeconds < 0) return false;
    recordingRate_ = request.frameRateHz > 0.0 ? request.frameRateHz : recordingFrameRate();
    AviRecorder::Format format;
    // Size and rate are fixed here for the whole file; a later change of exposure alters the
    // picture, not the recording's timing.
    format.width = frameSize().width;
    format.height = frameSize().height;
    format.rate = aviRateOf(recordingRate_);
    if (!recorder_.open(request.path, format)) return false;
    // Taken after the file is open, so the time spent opening it does not count as recording.
    recordingStartSeconds_ = elapsedSeconds();
    // 10 s at 30 frames a second gives 300 frames; a limit of 0 still records one.
    recordingFrames_ = std::max<std::int64_t>(
        1, std::llround(static_cast<double>(request.timeLimitSeconds) * recordingRate_));
    return true;
}

bool SimulatorSource::continueRecording() {
    if (!recording()) return false;
    const double now = elapsedSeconds();
    // Frame k belongs to start + k / rate, so a late call catches up: at 10 Hz with 4 frames
    // written, a call at 0.65 s writes those for 0.4, 0.5 and 0.6 s. Computing each time from the
    // count keeps rounding errors from adding up.
    while (recorder_.frames() < recordingFrames_) {
        const double at =
            recordingStartSeconds_ + static_cast<double>(recorder_.frames()) / recordingRate_;
        if (at > now) break;
        renderAt(recorded_, at);
        if (!recorder_.write(recorded_.width, recorded_.height, 24, recorded_.topDownBgr))
            return false;
    }
    // True while frames remain to be written; false means complete here, but a refused write
    // above.
    return recorder_.frames() < recordingFrames_;
}

bool SimulatorSource::finishRecording() {
    if (!recording()) return false;
    // Writes what is due up to now; frames still in the future are left out, so stopping early
    // gives a shorter file.
    continueRecording();
    return recorder_.finish();
}

const SkyFrame* SimulatorSource::latestFrame() {
    if (!connected_ || liveVideo_ == LiveVideoMode::none) return nullptr;
    const std::int64_t now = clocks_.processClockMs();
    // With no earlier time, as after setLiveVideo(), the first call renders at once.
    if (lastLiveMs_ && now - *lastLiveMs_ < liveFrameIntervalMs()) return nullptr;
    renderAt(live_, elapsedSeconds());
    // The time from before rendering, so a slow render does not lengthen the interval.
    lastLiveMs_ = now;
    return &live_;
}

int SimulatorSource::liveFrameIntervalMs() const {
    switch (liveVideo_) {
        case LiveVideoMode::preview:
            return std::max(previewIntervalMs_, 1);
        case LiveVideoMode::overlay:
            // At 30 frames a second this is 33 ms; a 2 s exposure gives 2000 ms.
            return std::max(1, static_cast<int>(std::lround(1000.0 / recordingFrameRate())));
        case LiveVideoMode::none:
            break;
    }
    return 0;
}

LivePicture SimulatorSource::livePicture() {
    const bool live = liveVideo_ != LiveVideoMode::none;
    // The result is ignored on purpose: when no new frame is due, live_ still holds the previous
    // one, which is shown again.
    if (live) latestFrame();
    const SkyFrame& frame = live ? live_ : frame_;
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.topDownBgr.size() < static_cast<std::size_t>(frame.width) * frame.height * 3)
        return {};
    return {frame.topDownBgr.data(), frame.width, frame.height, 3};
}

bool SimulatorSource::setFrameSize(int width, int height) {
    if (width < 1 || height < 1 || width > maxSide || height > maxSide) return false;
    // A size the simulator refuses returns here and leaves the last grabbed frame usable.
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
