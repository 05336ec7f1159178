/*
 * Drives a Video4Linux capture device as a frame source: grabs, live pictures, AVI recording and a
 * threaded frame stream share the same driver buffers. connect opens the node, picks a format and
 * leaves the device streaming; from then on a use takes a filled buffer, reads it and gives it
 * back to the driver. AVI recording runs on the caller's thread through repeated continueRecording
 * calls, while startStream hands the device to a thread until stopStream joins it. The two exclude
 * each other, and grabs and live pictures yield to both. disconnect ends both before closing the
 * device.
 */
#include "sources/v4l2source.h"

#include <errno.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "sources/avifilewriter.h"
#include "sources/avirecorder.h"
#include "sources/controlsdialog.h"
#include "sources/videoframefiles.h"

namespace nj::sources {

namespace {

// Sides beyond this are a driver fault, not a camera.
constexpr int maxSide = 16384;
constexpr int maxPreviewIntervalMs = 60000;

// Widened before the multiplication: sizes listed by a driver are not held to maxSide, and 65536
// by 65536 would overflow 32 bits.
std::int64_t area(int width, int height) {
    return static_cast<std::int64_t>(width) * height;
}

// Applied both to the format the device already has and to the one it settles on after a request,
// so active_ holds positive, bounded sides while connected; streamLoop divides by that height.
bool acceptableLayout(const RawLayout& layout) {
    return isConvertibleFormat(layout.pixelFormat) && layout.width > 0 && layout.height > 0 &&
           layout.width <= maxSide && layout.height <= maxSide;
}

}  // namespace

std::optional<FormatRequest> chooseCaptureFormat(const std::vector<FormatChoice>& formats,
                                                 const std::optional<ActiveFormat>& current) {
    auto offered = [&](std::uint32_t fourcc) {
        return std::any_of(formats.begin(), formats.end(),
                           [&](const FormatChoice& f) { return f.pixelFormat == fourcc; });
    };
    // The current format wins even when a larger one is on offer. With an empty list there is
    // nothing to check it against, so it is accepted on its own merits.
    if (current && acceptableLayout(current->layout) &&
        area(current->layout.width, current->layout.height) <= maxFramePixels &&
        (formats.empty() || offered(current->layout.pixelFormat))) {
        return FormatRequest{
            current->layout.pixelFormat, current->layout.width, current->layout.height, {}};
    }
    std::optional<FormatRequest> best;      // largest within the limit
    std::optional<FormatRequest> smallest;  // fallback above the limit
    for (const FormatChoice& format : formats) {
        if (!isConvertibleFormat(format.pixelFormat)) continue;
        for (const SizeChoice& size : format.sizes) {
            if (size.width <= 0 || size.height <= 0) continue;
            const std::int64_t a = area(size.width, size.height);
            const FormatRequest request{format.pixelFormat, size.width, size.height, {}};
            // With a limit of 1,000,000 pixels, 640x480 (307,200) and then 1024x768 (786,432)
            // leave 1024x768 in best, while 1920x1080 can only become smallest. The strict
            // comparisons keep the first of two equal areas.
            if (a <= maxFramePixels) {
                if (!best || a > area(best->width, best->height)) best = request;
            } else if (!smallest || a < area(smallest->width, smallest->height)) {
                smallest = request;
            }
        }
    }
    return best ? best : smallest;
}

// The codes are negated errno values, hence the minus signs. An empty text makes connect fail
// without a message.
std::string openFailureText(const std::string& path, int openError) {
    if (openError == -EACCES || openError == -EPERM)
        return path +
               " cannot be opened: no permission. Video devices belong to the group "
               "video: add yourself to it with\n    sudo usermod -aG video $USER\nand "
               "log in again.";
    if (openError == -EBUSY)
        return path +
               " cannot be opened: it is in use by another program. Close that program "
               "and connect again.";
    return {};
}

// The prompts, clocks and clipboard are kept as references and must outlive the source.
V4l2Source::V4l2Source(V4l2Io& io, host::Prompts& prompts, host::Clocks& clocks,
                       host::Clipboard& clipboard, std::string devicePath, std::string name)
    : prompts_(prompts),
      clocks_(clocks),
      clipboard_(clipboard),
      path_(std::move(devicePath)),
      name_(std::move(name)),
      device_(io) {}

// Destroying a std::thread that is still joinable ends the program, so the stream has to be joined
// here at the latest.
V4l2Source::~V4l2Source() {
    disconnect();
}

// Any earlier connection is dropped first, so a failed attempt leaves the source disconnected.
// Each failure after the open closes the node again; only an open failure with a known cause shows
// a message.
bool V4l2Source::connect(int index) {
    disconnect();
    if (!device_.open(path_)) {
        if (const std::string why = openFailureText(path_, device_.openError()); !why.empty())
            prompts_.message(why);
        return false;
    }
    const auto info = device_.queryInfo();
    const std::uint32_t capture = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE;
    // Either capture type will do, single-plane or multi-plane, but streaming is a must because
    // frames arrive only through queued buffers.
    if (!info || !(info->capabilities & capture) || !(info->capabilities & V4L2_CAP_STREAMING)) {
        device_.close();
        return false;
    }
    const auto choice = chooseCaptureFormat(device_.enumerateFormats(), device_.currentFormat());
    if (!choice || !startFormat(*choice)) {
        device_.close();
        return false;
    }
    hasControls_ = !device_.queryControls().empty();
    deviceIndex_ = index;
    connected_ = true;
    return true;
}

// The order matters: the stream's thread uses device_ and must be joined before the close. Preview
// interval and recording format are kept for the next connection. Calling it while disconnected is
// harmless to the state, as it only sets the idle values again.
void V4l2Source::disconnect() {
    stopStream();
    recorder_.finish();
    device_.close();
    connected_ = false;
    liveMode_ = LiveVideoMode::none;
    lastLiveMs_.reset();
    grabbed_ = {};
    live_ = {};
    active_ = {};
    interval_ = {};
}

// Shared by connect and applyFormat. V4L2 drivers refuse a new format while buffers are in use, so
// streaming stops first. active_ and interval_ change only once streaming runs again; after a
// failure they still describe the former format although the device is stopped.
bool V4l2Source::startFormat(const FormatRequest& request) {
    device_.stopStreaming();
    const auto settled = device_.setFormat(request.pixelFormat, request.width, request.height);
    // The driver may adjust the request; only a format we can read will do.
    if (!settled || !acceptableLayout(settled->layout)) return false;
    if (request.interval.valid()) device_.setInterval(request.interval);
    if (!device_.startStreaming(streamBuffers)) return false;
    active_ = *settled;
    // Read back rather than copied from the request, since the driver may round the rate or ignore
    // it.
    interval_ = device_.currentInterval();
    // Frames of the former format are dropped, so copy and save refuse until the next grab.
    grabbed_ = {};
    live_ = {};
    return true;
}

// False means the request was not met, with two outcomes: the former format runs again, or the
// source is disconnected. Callers that go on must look at connected_, as startRecording does.
bool V4l2Source::applyFormat(const FormatRequest& request) {
    if (!connected_ || streaming()) return false;
    const ActiveFormat previous = active_;
    const FrameInterval previousInterval = interval_;
    if (startFormat(request)) return true;
    // Back to what worked; a device that takes neither is gone.
    if (!startFormat({previous.layout.pixelFormat, previous.layout.width, previous.layout.height,
                      previousInterval})) {
        disconnect();
    }
    return false;
}

SourceCapabilities V4l2Source::capabilities() const {
    SourceCapabilities caps;
    if (!connected_) return caps;
    caps.deviceIndex = deviceIndex_;
    caps.hasOverlay = true;  // overlay is live video at the full frame rate
    caps.hasSourceDialog = hasControls_;
    caps.hasFormatDialog = true;
    caps.hasDisplayDialog = true;
    caps.captureInitialised = true;
    return caps;
}

FrameSize V4l2Source::frameSize() const {
    if (!connected_) return {};
    return {active_.layout.width, active_.layout.height};
}

// The interval is a fraction of a second: 1/30 gives 1000 * 1 / 30 = 33 ms. An unknown interval
// counts as about 30 frames a second, and the result stays between 1 ms and one hour, so it is
// never zero.
int V4l2Source::frameIntervalMs() const {
    if (!interval_.valid()) return 33;
    const std::uint64_t ms = 1000ULL * interval_.numerator / interval_.denominator;
    return static_cast<int>(std::clamp<std::uint64_t>(ms, 1, 3600000));
}

std::int64_t V4l2Source::frameIntervalUs() const {
    if (!interval_.valid()) return 33333;
    const std::uint64_t us = 1000000ULL * interval_.numerator / interval_.denominator;
    return static_cast<std::int64_t>(std::clamp<std::uint64_t>(us, 1, 3600000000ULL));
}

// Three frame intervals, but at least two seconds: at 33 ms the floor of 2000 applies, at one
// second a frame the wait is 3000 ms.
int V4l2Source::grabTimeoutMs() const {
    return std::max(minimumGrabTimeoutMs, 3 * frameIntervalMs());
}

bool V4l2Source::takeFresh(std::int64_t sinceUs, int timeoutMs, VideoFrame& into) {
    const auto frame = device_.dequeueFresh(sinceUs, frameIntervalUs(), timeoutMs);
    if (!frame) return false;
    // Conversion comes before the requeue, because the data lies in the driver's buffer, which may
    // be overwritten once it is given back. The buffer goes back even when the conversion fails;
    // otherwise the device would run out of buffers.
    const bool ok = convertFrame(active_.layout, frame->data, into);
    device_.requeue(frame->index);
    if (ok) into.sequence = frame->sequence;
    return ok;
}

bool V4l2Source::grab() {
    // Whatever happens, the frame of an earlier grab is not this one.
    grabbed_ = {};
    if (!connected_ || recording() || streaming()) return false;
    VideoFrame frame;
    // The present time as lower bound rules out frames whose exposure began before the call.
    if (!takeFresh(device_.monotonicUs(), grabTimeoutMs(), frame)) return false;
    grabbed_ = std::move(frame);
    return true;
}

bool V4l2Source::copyFrameToClipboard() {
    if (!connected_ || grabbed_.empty()) return false;
    clipboard_.setClipboardBitmap(clipboardBitmapOf(grabbed_));
    return true;
}

bool V4l2Source::saveFrameToFile(const std::string& path) {
    if (!connected_ || grabbed_.empty()) return false;
    return writeVideoFrameFile(path, grabbed_);
}

// Sets up the pace and the limits; the frames themselves are taken by continueRecording, which the
// caller has to call repeatedly.
bool V4l2Source::startRecording(const RecordingRequest& request) {
    if (!connected_ || recording() || streaming() || request.timeLimitSeconds < 0) return false;
    double rate = request.frameRateHz;
    if (rate > 0.0) {
        // The device is asked for the rate; the pace below keeps to it when
        // the device cannot slow down that far.
        const auto perSecond = static_cast<std::uint32_t>(std::llround(rate * 1000.0));
        // The rate becomes a fraction with three decimals: 12.5 Hz gives 1000/12500, which is 0.08
        // s. The floor of 1 avoids a zero denominator for rates that round to 0, such as 0.0004
        // Hz.
        const FrameInterval wanted{1000, std::max<std::uint32_t>(perSecond, 1)};
        if (!(wanted == interval_))
            applyFormat(
                {active_.layout.pixelFormat, active_.layout.width, active_.layout.height, wanted});
        // A refused rate alone does not stop the recording, but applyFormat may have disconnected
        // the device when the former format failed too.
        if (!connected_) return false;
    } else {
        rate = 1e6 / static_cast<double>(frameIntervalUs());
    }
    AviRecorder::Format format;
    format.width = active_.layout.width;
    format.height = active_.layout.height;
    format.grey = recordingFormat_ == RecordingFormat::grey8;
    format.rate = aviRateOf(rate);
    if (!recorder_.open(request.path, format)) return false;
    // Buffers that filled before the start hold the past.
    device_.discardFinished();
    recordingPeriodUs_ = format.rate.scale;
    nextSlotUs_ = device_.monotonicUs();
    recordingEndUs_ = nextSlotUs_ + 1000000LL * request.timeLimitSeconds;
    // Rounded up, so a part of a frame counts: 3 s at 0.5 Hz gives 1.5 and allows 2 frames.
    recordingMaxFrames_ = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(std::ceil(request.timeLimitSeconds * rate)));
    lastRecordedMs_ = clocks_.processClockMs();
    recordingEndMs_ = lastRecordedMs_ + 1000LL * request.timeLimitSeconds;
    return true;
}

// Takes the finished buffers without waiting and returns whether the recording should go on. False
// does not close the file; finishRecording does that. It must be called often enough that the few
// driver buffers do not all fill up between calls.
bool V4l2Source::continueRecording() {
    if (!recording()) return false;
    VideoFrame frame;
    while (recorder_.frames() < recordingMaxFrames_) {
        const auto taken = device_.dequeueNext(0, frameIntervalUs());
        if (!taken) break;
        // Frames come at the device's rate; the recording keeps its own pace.
        if (taken->exposureStartUs >= recordingEndUs_) {
            device_.requeue(taken->index);  // begun after the time was up
            // Lowering the limit to the frames already written makes this call and later ones
            // report the end.
            recordingMaxFrames_ = recorder_.frames();
            break;
        }
        // A start of 0 means the time is unknown; such a frame is taken as due, and nextSlotUs_
        // stands in for its start below.
        const bool due = taken->exposureStartUs == 0 || taken->exposureStartUs >= nextSlotUs_;
        const bool ok = due && convertFrame(active_.layout, taken->data, frame);
        device_.requeue(taken->index);
        // Frames that are early or cannot be converted are skipped without moving the slot, so the
        // next usable one may fill it.
        if (!ok) continue;
        if (!recorder_.write(frame.width, frame.height, frame.bitsPerPixel, frame.pixels))
            return false;
        const std::int64_t start =
            taken->exposureStartUs != 0 ? taken->exposureStartUs : nextSlotUs_;
        // The slots normally advance by whole periods, so small delays do not add up. With a
        // period of 100000 and a slot at 100000, a frame at 110000 sets the next slot to 200000.
        // One at 180000 sets it to 230000, so that the next frame follows no sooner than half a
        // period later.
        nextSlotUs_ = std::max(nextSlotUs_ + recordingPeriodUs_, start + recordingPeriodUs_ / 2);
        lastRecordedMs_ = clocks_.processClockMs();
    }
    const std::int64_t now = clocks_.processClockMs();
    // Measured from the last frame written, with one recording period added because at a slow pace
    // that much silence is normal.
    const bool stalled = now - lastRecordedMs_ > grabTimeoutMs() + recordingPeriodUs_ / 1000;
    // Frames begun before the end still come in during the frame after it.
    const bool timeUp = now >= recordingEndMs_ + frameIntervalMs();
    return recorder_.isOpen() && recorder_.frames() < recordingMaxFrames_ && !timeUp && !stalled &&
           !deviceLost();
}

bool V4l2Source::finishRecording() {
    if (!recording()) return false;
    // Collects buffers that filled since the last call. Its answer does not matter here, as the
    // recording ends either way.
    continueRecording();
    return recorder_.finish();
}

bool V4l2Source::deviceLost() const {
    // While streaming the device is the stream's: a recorder sees it stall,
    // and once the stream is stopped the loss shows here.
    return !streaming() && device_.failure() != 0;
}

FrameStream* V4l2Source::frameStream() {
    return connected_ && !recording() ? this : nullptr;
}

// Describes what streamLoop delivers and must agree with it: the cases named here pass the
// device's bytes on unchanged, and the default stands for conversion to BGR.
StreamLayout V4l2Source::streamLayout() const {
    if (!connected_) return {};
    const int w = active_.layout.width;
    const int h = active_.layout.height;
    if (const int bits = greyBitsOf(active_.layout.pixelFormat)) return {serMono, w, h, bits};
    switch (active_.layout.pixelFormat) {
        case V4L2_PIX_FMT_SBGGR8:
            return {serBayerBggr, w, h, 8};
        case V4L2_PIX_FMT_SGBRG8:
            return {serBayerGbrg, w, h, 8};
        case V4L2_PIX_FMT_SGRBG8:
            return {serBayerGrbg, w, h, 8};
        case V4L2_PIX_FMT_SRGGB8:
            return {serBayerRggb, w, h, 8};
        default:
            return {serBgr, w, h, 8};
    }
}

// The sink is held by reference and is called from the stream's thread, so it must live until
// stopStream has returned.
bool V4l2Source::startStream(FrameSink& sink) {
    if (!connected_ || recording() || streaming() || device_.failure()) return false;
    const StreamLayout layout = streamLayout();
    if (layout.width <= 0) return false;
    // Buffers that filled before the start hold the past.
    device_.discardFinished();
    const std::int64_t utcUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
    // Buffer times are monotonic, while stream frames carry UTC. The offset is taken once, so a
    // wall clock adjusted during the stream does not make the stamps jump.
    const std::int64_t offsetUs = utcUs - device_.monotonicUs();
    // Both flags are reset before the thread exists; a stop left over from the last stream would
    // end the new one at once.
    stopStream_ = false;
    streamLost_ = false;
    stream_ = std::thread([this, &sink, layout, offsetUs] { streamLoop(sink, layout, offsetUs); });
    return true;
}

// streaming() means that the thread is joinable, which stays true after the loop has ended by
// itself on a lost device. Only the join here gives device_ back to the other methods.
void V4l2Source::stopStream() {
    if (!streaming()) return;
    stopStream_ = true;
    stream_.join();
}

void V4l2Source::streamLoop(FrameSink& sink, StreamLayout layout,
                            std::int64_t utcMinusMonotonicUs) {
    const RawLayout raw = active_.layout;
    const std::int64_t intervalUs = frameIntervalUs();
    const bool converted = layout.colourId == serBgr;
    const std::size_t bytes = layout.frameBytes();
    const std::size_t row = bytes / static_cast<std::size_t>(layout.height);
    const std::size_t stride =
        std::max(row, static_cast<std::size_t>(std::max(raw.bytesPerLine, 0)));
    // The last row may come without its padding. With rows of 1280 bytes, a stride of 1344 and 480
    // lines, 1344 * 479 + 1280 = 645056 bytes suffice.
    const std::size_t needed = stride * static_cast<std::size_t>(layout.height - 1) + row;
    std::vector<std::uint8_t> packed;
    VideoFrame frame;
    // Relaxed order is enough: the flag carries no other data, and the join in stopStream does the
    // synchronising.
    while (!stopStream_.load(std::memory_order_relaxed)) {
        const auto taken = device_.dequeueNext(streamWaitMs, intervalUs);
        if (!taken) {
            if (device_.failure()) {
                streamLost_ = true;  // gone: nothing more will come
                return;
            }
            continue;
        }
        const std::int64_t startUs =
            taken->exposureStartUs != 0 ? taken->exposureStartUs : device_.monotonicUs();
        StreamFrame f;
        f.bytes = bytes;
        f.utcTicks = serTicksFromUnixMicros(startUs + utcMinusMonotonicUs);
        f.sequence = taken->sequence;
        if (converted) {
            // The same conversion as a grab: BGR, top row first, rows packed.
            if (convertFrame(raw, taken->data, frame) && frame.pixels.size() == bytes)
                f.data = frame.pixels.data();
        } else if (taken->data.size() >= needed) {
            if (stride == row) {
                f.data = taken->data.data();  // the driver's buffer itself, until requeued
            } else {
                packed.resize(bytes);
                for (int y = 0; y < layout.height; ++y)
                    std::memcpy(packed.data() + row * static_cast<std::size_t>(y),
                                taken->data.data() + stride * static_cast<std::size_t>(y), row);
                f.data = packed.data();
            }
        }
        // The data is valid only during onFrame, since the buffer is requeued and the scratch
        // memory reused right after. A frame that came short or failed to convert has no data and
        // is passed over, but its buffer still goes back.
        if (f.data) sink.onFrame(f);
        device_.requeue(taken->index);
    }
}

void V4l2Source::setLiveVideo(LiveVideoMode mode) {
    liveMode_ = connected_ ? mode : LiveVideoMode::none;
    // Forgetting the last time makes the first preview frame due at once.
    lastLiveMs_.reset();
}

void V4l2Source::setPreviewInterval(int intervalMs) {
    previewIntervalMs_ = std::clamp(intervalMs, 1, maxPreviewIntervalMs);
}

const VideoFrame* V4l2Source::latestFrame() {
    if (!connected_ || liveMode_ == LiveVideoMode::none) return nullptr;
    const std::int64_t now = clocks_.processClockMs();
    // With an interval of 250 ms and the last frame at 1000, a call at 1200 gets nothing and one
    // at 1250 is due. lastLiveMs_ moves only when a frame was delivered, so a call that found none
    // does not cost a whole interval.
    if (liveMode_ == LiveVideoMode::preview && lastLiveMs_ &&
        now - *lastLiveMs_ < previewIntervalMs_)
        return nullptr;
    // A running recording keeps every frame to itself.
    if (recording() || streaming() || !takeFresh(0, 0, live_)) return nullptr;
    lastLiveMs_ = now;
    return &live_;
}

LivePicture V4l2Source::livePicture() {
    return livePictureOf(liveMode_ != LiveVideoMode::none ? latestFrame() : nullptr);
}

int V4l2Source::liveFrameIntervalMs() const {
    switch (liveMode_) {
        case LiveVideoMode::preview:
            return previewIntervalMs_;
        case LiveVideoMode::overlay:
            return frameIntervalMs();
        case LiveVideoMode::none:
            break;
    }
    return 0;
}

// Both functions capture this, so the returned object must not outlive the source.
DeviceControlAccess V4l2Source::controlAccess() {
    return {[this] { return device_.queryControls(); },
            [this](std::uint32_t id, std::int64_t value) {
                return device_.setControl(id, value) == 0;
            }};
}

bool V4l2Source::showSourceDialog() {
    if (!connected_) return false;
    return runControlsDialog(prompts_, name_, controlAccess());
}

// True means the dialog was shown, not that the format was applied: cancelling and a refused
// format return true as well. Only convertible formats are listed.
bool V4l2Source::showFormatDialog() {
    if (!connected_ || streaming()) return false;
    V4l2FormatDialog dialog;
    for (FormatChoice& f : device_.enumerateFormats())
        if (isConvertibleFormat(f.pixelFormat)) dialog.formats.push_back(std::move(f));
    dialog.pixelFormat = active_.layout.pixelFormat;
    dialog.width = active_.layout.width;
    dialog.height = active_.layout.height;
    dialog.interval = interval_;
    if (!prompts_.runDialog(dialog)) return true;
    // An unchanged choice is not applied, as that would restart streaming and discard the last
    // grab. An invalid interval expresses no wish and does not count as a change.
    const bool changed = dialog.pixelFormat != active_.layout.pixelFormat ||
                         dialog.width != active_.layout.width ||
                         dialog.height != active_.layout.height ||
                         (dialog.interval.valid() && !(dialog.interval == interval_));
    if (changed) applyFormat({dialog.pixelFormat, dialog.width, dialog.height, dialog.interval});
    return true;
}

bool V4l2Source::showDisplayDialog() {
    if (!connected_) return false;
    V4l2DisplayDialog dialog;
    dialog.previewIntervalMs = previewIntervalMs_;
    dialog.deviceInterval = interval_;
    // Only the preview interval is taken back, through the setter that limits it; changes to the
    // device interval in the record are ignored.
    if (prompts_.runDialog(dialog)) setPreviewInterval(dialog.previewIntervalMs);
    return true;
}

bool V4l2Source::showCompressionDialog() {
    if (!connected_) return false;
    V4l2CompressionDialog dialog;
    dialog.format = recordingFormat_;
    if (prompts_.runDialog(dialog)) {
        const auto chosen = static_cast<int>(dialog.format);
        // Any other number coming back from the dialog leaves the recording format as it was.
        if (chosen == 0 || chosen == 1) recordingFormat_ = dialog.format;
    }
    return true;
}

}  // namespace nj::sources
