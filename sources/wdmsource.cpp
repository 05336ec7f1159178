#include "sources/wdmsource.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "sources/controlsdialog.h"
#include "sources/videoframefiles.h"

namespace nj::sources {

namespace {

std::uint64_t byteSum(const VideoFrame& frame) {
    return std::accumulate(frame.pixels.begin(), frame.pixels.end(), std::uint64_t{0});
}

}  // namespace

std::string burstFileName(const std::string& path, int n) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    const std::string number = (n < 10 ? "0" : "") + std::to_string(n);
    // A dot before the last slash belongs to a directory: "run.1/grab" becomes "run.1/grab07", not
    // "run07.1/grab".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + number;
    return path.substr(0, dot) + number + path.substr(dot);
}

WdmSource::WdmSource(host::Prompts& prompts, host::Clipboard& clipboard, WdmDevice device)
    : prompts_(prompts), clipboard_(clipboard), device_(std::move(device)) {}

WdmSource::~WdmSource() {
    disconnect();
}

bool WdmSource::connect(int index) {
    disconnect();
    error_.clear();
    if (askFormat_) {
        // Cleared first, so one request shows the dialog once even when the start below fails.
        askFormat_ = false;
        chooseStreamFormat();
    }
    if (!capture_.start(device_, format_, connectTimeoutMs)) {
        error_ = capture_.error();
        return false;
    }
    deviceNumber_ = index;
    return true;
}

void WdmSource::disconnect() {
    recorder_.finish();
    capture_.stop();
    burst_.clear();
    // -1 means no grab is held; copying and saving test it before they index the burst.
    brightest_ = -1;
    live_ = {};
    liveMode_ = LiveVideoMode::none;
}

SourceCapabilities WdmSource::capabilities() const {
    SourceCapabilities caps;
    if (!isConnected()) return caps;
    caps.deviceIndex = deviceNumber_;
    caps.hasSourceDialog = !capture_.controls().empty();
    caps.captureInitialised = true;
    return caps;
}

FrameSize WdmSource::frameSize() const {
    return {capture_.width(), capture_.height()};
}

int WdmSource::grabTimeoutMs() const {
    const double rate = capture_.frameRate();
    // 25 frames a second give 40 ms, so the two-second minimum applies; 0.5 a second give 2000 ms
    // and a timeout of 6000. An unknown rate counts as 33 ms.
    const int intervalMs = rate > 0.0 ? static_cast<int>(std::ceil(1000.0 / rate)) : 33;
    return std::max(minimumGrabTimeoutMs, 3 * intervalMs);
}

bool WdmSource::grabBrightest(int count) {
    // Whatever happens, the frames of an earlier grab are not this one's.
    burst_.clear();
    brightest_ = -1;
    if (!isConnected() || recording() || capture_.streaming() || deviceLost()) return false;
    capture_.drain();
    VideoFrame first;
    if (!capture_.pull(first, grabTimeoutMs())) return false;
    burst_.push_back(std::move(first));
    for (int i = 1; i < count; ++i) {
        VideoFrame next;
        // A device slower than the spacing repeats the frame it has.
        burst_.push_back(capture_.pull(next, burstSpacingMs) ? std::move(next) : burst_.back());
    }
    std::uint64_t best = 0;
    for (std::size_t i = 0; i < burst_.size(); ++i) {
        const std::uint64_t sum = byteSum(burst_[i]);
        if (brightest_ < 0 || sum > best) {
            best = sum;
            brightest_ = static_cast<int>(i);
        }
    }
    return true;
}

bool WdmSource::deviceLost() const {
    return isConnected() && capture_.failed();
}

bool WdmSource::copyFrameToClipboard() {
    if (brightest_ < 0) return false;
    clipboard_.setClipboardBitmap(clipboardBitmapOf(burst_[static_cast<std::size_t>(brightest_)]));
    return true;
}

bool WdmSource::saveFrameToFile(const std::string& path) {
    if (brightest_ < 0) return false;
    // Rows of whole groups of four pixels; the columns beyond are left out.
    const int width = burst_.front().width / 4 * 4;
    // A frame narrower than four pixels gives 0, which must not reach the writer:
    // dibFromVideoFrame() takes 0 as the full width.
    if (width <= 0) return false;
    // A burst file that fails is reported but doesn't stop the others or the main save, which
    // alone decides the result.
    if (debugFrames_ && debugFrames_()) {
        for (std::size_t i = 0; i < burst_.size(); ++i)
            if (!writeVideoFrameFile(burstFileName(path, static_cast<int>(i)), burst_[i], width))
                prompts_.message("The scratch bmp file could not be opened");
    }
    if (writeVideoFrameFile(path, burst_[static_cast<std::size_t>(brightest_)], width)) return true;
    prompts_.message("The scratch bmp file could not be opened");
    return false;
}

bool WdmSource::startRecording(const RecordingRequest& request) {
    if (!isConnected() || recording() || capture_.streaming() || request.timeLimitSeconds < 0)
        return false;
    // The device gives no more frames than it negotiated, whatever was asked:
    // a header claiming more would play the recording too fast.
    const double deviceRate = capture_.frameRate();
    double rate = request.frameRateHz > 0.0 ? request.frameRateHz : deviceRate;
    if (deviceRate > 0.0) rate = std::min(rate, deviceRate);
    if (rate <= 0.0) rate = 30.0;
    AviRecorder::Format format;
    format.width = capture_.width();
    format.height = capture_.height();
    format.rate = aviRateOf(rate);
    if (!recorder_.open(request.path, format)) return false;
    recordRateHz_ = rate;
    // Frames that came before the start belong to the past.
    capture_.drain();
    const Clock::time_point now = Clock::now();
    period_ = std::chrono::microseconds(format.rate.scale);
    nextSlot_ = now;
    lastFrameAt_ = now;
    recordingEnd_ = now + std::chrono::seconds(request.timeLimitSeconds);
    maxFrames_ = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(std::ceil(request.timeLimitSeconds * rate)));
    return true;
}

bool WdmSource::continueRecording() {
    if (!recording()) return false;
    VideoFrame frame;
    while (recorder_.frames() < maxFrames_ && capture_.pull(frame, 0)) {
        lastFrameAt_ = Clock::now();
        // The slots and the measured rate follow when the device captured
        // each frame: pulls come in bursts on a loaded machine.
        const Clock::time_point now =
            frame.capturedAt == Clock::time_point{} ? lastFrameAt_ : frame.capturedAt;
        if (now >= recordingEnd_) {
            maxFrames_ = recorder_.frames();
            break;
        }
        // A device faster than the rate asked for gives some frames to nobody.
        if (now < nextSlot_) continue;
        if (!recorder_.write(frame.width, frame.height, frame.bitsPerPixel, frame.pixels))
            return false;
        if (recorder_.frames() == 1) firstWrittenAt_ = now;
        lastWrittenAt_ = now;
        nextSlot_ = std::max(nextSlot_ + period_, now + period_ / 2);
    }
    const Clock::time_point now = Clock::now();
    const bool stalled = now - lastFrameAt_ > std::chrono::milliseconds(grabTimeoutMs());
    return recorder_.isOpen() && recorder_.frames() < maxFrames_ && now < recordingEnd_ &&
           !stalled && !deviceLost();
}

bool WdmSource::finishRecording() {
    if (!recording()) return false;
    continueRecording();
    // A device slower than its caps said (or one that said nothing): the
    // header takes the rate the frames really came at.
    const std::int64_t frames = recorder_.frames();
    const double seconds = std::chrono::duration<double>(lastWrittenAt_ - firstWrittenAt_).count();
    if (frames >= 3 && seconds > 0.0) {
        const double measured = static_cast<double>(frames - 1) / seconds;
        if (std::abs(measured / recordRateHz_ - 1.0) > measuredRateTolerance)
            recorder_.setRate(aviRateOf(measured));
    }
    return recorder_.finish();
}

void WdmSource::setLiveVideo(LiveVideoMode mode) {
    liveMode_ = isConnected() ? mode : LiveVideoMode::none;
}

const VideoFrame* WdmSource::latestFrame() {
    if (!isConnected() || recording()) return nullptr;
    if (capture_.streaming()) return live_.empty() ? nullptr : &live_;
    VideoFrame frame;
    bool any = false;
    while (capture_.pull(frame, 0)) any = true;
    if (any) live_ = std::move(frame);
    return live_.empty() ? nullptr : &live_;
}

LivePicture WdmSource::livePicture() {
    return livePictureOf(liveMode_ != LiveVideoMode::none ? latestFrame() : nullptr);
}

int WdmSource::liveFrameIntervalMs() const {
    if (liveMode_ == LiveVideoMode::none) return 0;
    const double rate = capture_.frameRate();
    // Overlay follows the device, 34 ms at 30 frames a second; preview, or an unknown rate, uses
    // the set interval.
    return liveMode_ == LiveVideoMode::overlay && rate > 0.0
               ? static_cast<int>(std::ceil(1000.0 / rate))
               : previewIntervalMs_;
}

FrameStream* WdmSource::frameStream() {
    return isConnected() && !recording() ? this : nullptr;
}

StreamLayout WdmSource::streamLayout() const {
    return capture_.streaming() ? StreamLayout{} : capture_.streamLayout();
}

bool WdmSource::startStream(FrameSink& sink) {
    if (!isConnected() || recording() || capture_.streaming()) return false;
    if (capture_.startStream(device_, sink)) return true;
    error_ = capture_.error();
    // The device plays again for the window as it did.
    capture_.start(device_, format_, connectTimeoutMs);
    return false;
}

void WdmSource::stopStream() {
    if (!capture_.streaming()) return;
    if (capture_.failed()) {
        // A device that failed or ended is not played again: waiting for a
        // first frame from it would only hold the window up.
        capture_.stop();
        error_ = capture_.error();
        return;
    }
    if (!capture_.stopStream(device_, connectTimeoutMs)) error_ = capture_.error();
}

bool WdmSource::streamLost() {
    // The pipeline's bus says so: an error from the device or the stream's end.
    return capture_.streaming() && capture_.failed();
}

StreamFormat WdmSource::streamFormat() const {
    return isConnected() ? capture_.format() : format_;
}

void WdmSource::chooseStreamFormat() {
    std::vector<StreamFormat> formats = streamFormatsOf(GstCapture::deviceCaps(device_));
    // A device that does not say what it has is left to choose its own.
    if (formats.empty()) return;
    StreamFormatChoice choice(std::move(formats), format_);
    // Compared with the dialog's own starting selection, so an untouched dialog keeps format_ even
    // where that selection differs from it.
    const StreamFormat before = choice.selected();
    runControlsDialog(prompts_, device_.name, choice.access(), "Video Format");
    // Cancel, or OK without a change, leaves what was asked for before.
    if (!(choice.selected() == before)) format_ = choice.selected();
}

bool WdmSource::showSourceDialog() {
    if (!isConnected()) return false;
    const DeviceControlAccess access{
        [this] { return capture_.controls(); },
        [this](std::uint32_t id, std::int64_t value) { return capture_.setControl(id, value); }};
    return runControlsDialog(prompts_, device_.name, access);
}

}  // namespace nj::sources
