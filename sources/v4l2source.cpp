#include "sources/v4l2source.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cstddef>

#include "capture/dibframe.h"
#include "sources/avifilewriter.h"

namespace nj::sources {

namespace {

// Sides beyond this are a driver fault, not a camera.
constexpr int maxSide = 16384;
constexpr int maxPreviewIntervalMs = 60000;

std::int64_t area(int width, int height) {
    return static_cast<std::int64_t>(width) * height;
}

// One converted frame as an AVI frame: bottom row first, rows padded to
// stride, grey or BGR as the recording format asks.
void packForRecording(const VideoFrame& frame, bool grey, std::size_t stride,
                      std::vector<std::uint8_t>& dib) {
    const int w = frame.width;
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* src =
            frame.pixels.data() + static_cast<std::size_t>(y) * w * (frame.bitsPerPixel / 8);
        std::uint8_t* dst = dib.data() + static_cast<std::size_t>(frame.height - 1 - y) * stride;
        if (grey && frame.bitsPerPixel == 8) {
            std::copy_n(src, w, dst);
        } else if (grey) {
            for (int x = 0; x < w; ++x, src += 3)  // BT.601 luma in 8.8 fixed point
                dst[x] = static_cast<std::uint8_t>((29 * src[0] + 150 * src[1] + 77 * src[2]) >> 8);
        } else if (frame.bitsPerPixel == 8) {
            expandGreyToBgr(src, static_cast<std::size_t>(w), dst);
        } else {
            std::copy_n(src, static_cast<std::size_t>(w) * 3, dst);
        }
    }
}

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
            if (a <= maxFramePixels) {
                if (!best || a > area(best->width, best->height)) best = request;
            } else if (!smallest || a < area(smallest->width, smallest->height)) {
                smallest = request;
            }
        }
    }
    return best ? best : smallest;
}

V4l2Source::V4l2Source(V4l2Io& io, host::Prompts& prompts, host::Clocks& clocks,
                       host::Clipboard& clipboard, std::string devicePath, std::string name)
    : io_(io),
      prompts_(prompts),
      clocks_(clocks),
      clipboard_(clipboard),
      path_(std::move(devicePath)),
      name_(std::move(name)),
      device_(io) {}

V4l2Source::~V4l2Source() {
    disconnect();
}

bool V4l2Source::connect(int index) {
    disconnect();
    if (!device_.open(path_)) return false;
    const auto info = device_.queryInfo();
    const std::uint32_t needed = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    if (!info || (info->capabilities & needed) != needed) {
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

void V4l2Source::disconnect() {
    device_.close();
    connected_ = false;
    liveMode_ = LiveVideoMode::none;
    lastLiveMs_.reset();
    grabbed_ = {};
    live_ = {};
    active_ = {};
    interval_ = {};
}

bool V4l2Source::startFormat(const FormatRequest& request) {
    device_.stopStreaming();
    const auto settled = device_.setFormat(request.pixelFormat, request.width, request.height);
    // The driver may adjust the request; only a format we can read will do.
    if (!settled || !acceptableLayout(settled->layout)) return false;
    if (request.interval.valid()) device_.setInterval(request.interval);
    if (!device_.startStreaming(streamBuffers)) return false;
    active_ = *settled;
    interval_ = device_.currentInterval();
    grabbed_ = {};
    live_ = {};
    return true;
}

bool V4l2Source::applyFormat(const FormatRequest& request) {
    if (!connected_) return false;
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

int V4l2Source::frameIntervalMs() const {
    if (!interval_.valid()) return 33;
    const std::uint64_t ms = 1000ULL * interval_.numerator / interval_.denominator;
    return static_cast<int>(std::clamp<std::uint64_t>(ms, 1, 3600000));
}

int V4l2Source::grabTimeoutMs() const {
    return std::max(minimumGrabTimeoutMs, 3 * frameIntervalMs());
}

bool V4l2Source::takeNewest(int timeoutMs, VideoFrame& into) {
    const auto frame = device_.dequeueNewest(timeoutMs);
    if (!frame) return false;
    const bool ok = convertFrame(active_.layout, frame->data, into);
    device_.requeue(frame->index);
    if (ok) into.sequence = frame->sequence;
    return ok;
}

bool V4l2Source::grab() {
    if (!connected_) return false;
    VideoFrame frame;
    if (!takeNewest(grabTimeoutMs(), frame)) return false;
    grabbed_ = std::move(frame);
    return true;
}

bool V4l2Source::copyFrameToClipboard() {
    if (!connected_ || grabbed_.empty()) return false;
    host::ClipboardBitmap bitmap{grabbed_.width, grabbed_.height, 24, {}};
    if (grabbed_.bitsPerPixel == 8) {
        bitmap.bits.resize(grabbed_.pixels.size() * 3);
        expandGreyToBgr(grabbed_.pixels.data(), grabbed_.pixels.size(), bitmap.bits.data());
    } else {
        bitmap.bits = grabbed_.pixels;
    }
    clipboard_.setClipboardBitmap(bitmap);
    return true;
}

bool V4l2Source::saveFrameToFile(const std::string& path) {
    if (!connected_ || grabbed_.empty()) return false;
    capture::DibFrame dib;
    dib.width = grabbed_.width;
    dib.height = grabbed_.height;
    dib.bitsPerPixel = grabbed_.bitsPerPixel;
    if (dib.bitsPerPixel == 8) {
        dib.coloursUsed = 256;
        dib.colourTable.resize(256);
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            dib.colourTable[i] = {v, v, v, 0};
        }
    }
    // Bitmap files keep the bottom row first.
    const std::size_t row = static_cast<std::size_t>(dib.width) * dib.bitsPerPixel / 8;
    dib.pixels.resize(grabbed_.pixels.size());
    for (int y = 0; y < dib.height; ++y)
        std::copy_n(grabbed_.pixels.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                    dib.pixels.begin() + static_cast<std::ptrdiff_t>((dib.height - 1 - y) * row));
    return capture::writeDibFile(path, dib);
}

bool V4l2Source::takeNext(int timeoutMs, VideoFrame& into) {
    const auto frame = device_.dequeueNext(timeoutMs);
    if (!frame) return false;
    const bool ok = convertFrame(active_.layout, frame->data, into);
    device_.requeue(frame->index);
    if (ok) into.sequence = frame->sequence;
    return ok;
}

bool V4l2Source::recordSequence(const std::string& path, int timeLimitSeconds) {
    if (!connected_ || timeLimitSeconds < 0) return false;
    const int width = active_.layout.width;
    const int height = active_.layout.height;
    const bool grey = recordingFormat_ == RecordingFormat::grey8;
    const int bits = grey ? 8 : 24;
    const FrameInterval interval = interval_.valid() ? interval_ : FrameInterval{1, 30};
    // The clock ends a real recording; the nominal rate bounds it when frames
    // arrive faster than the clock moves.
    const std::int64_t maxFrames = std::max<std::int64_t>(
        1, (static_cast<std::int64_t>(timeLimitSeconds) * interval.denominator +
            interval.numerator - 1) /
               interval.numerator);

    AviFilePtr file = CreateAviFile(path);
    if (!file) return false;
    AviStreamHeader header;
    header.fccHandler = fourCC('D', 'I', 'B', ' ');
    header.rate = interval.denominator;
    header.scale = interval.numerator;
    header.frame = AviRect{0, 0, width, height};
    BitmapInfoHeader format;
    format.width = width;
    format.height = height;
    format.bitCount = static_cast<std::uint16_t>(bits);
    const std::size_t stride = dibStride(width, bits);
    format.sizeImage = static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height));
    std::vector<RgbQuad> greyTable;
    if (grey) {
        format.clrUsed = 256;
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            greyTable.push_back({v, v, v, 0});
        }
    }
    if (CreateStream(*file, header) != AviStatus::ok ||
        SetFormat(*file, format, greyTable) != AviStatus::ok) {
        ReleaseFile(file);
        return false;
    }

    const std::int64_t deadline = clocks_.processClockMs() + 1000LL * timeLimitSeconds;
    std::vector<std::uint8_t> dib(format.sizeImage, 0);
    std::int64_t written = 0;
    VideoFrame frame;
    while (written < maxFrames) {
        if (!takeNext(grabTimeoutMs(), frame)) break;
        packForRecording(frame, grey, stride, dib);
        if (WriteFrame(*file, written, dib) != AviStatus::ok) {
            ReleaseFile(file);
            return false;
        }
        ++written;
        if (clocks_.processClockMs() >= deadline) break;
    }
    return ReleaseFile(file) == AviStatus::ok && written > 0;
}

void V4l2Source::setLiveVideo(LiveVideoMode mode) {
    liveMode_ = connected_ ? mode : LiveVideoMode::none;
    lastLiveMs_.reset();
}

void V4l2Source::setPreviewInterval(int intervalMs) {
    previewIntervalMs_ = std::clamp(intervalMs, 1, maxPreviewIntervalMs);
}

const VideoFrame* V4l2Source::latestFrame() {
    if (!connected_ || liveMode_ == LiveVideoMode::none) return nullptr;
    const std::int64_t now = clocks_.processClockMs();
    if (liveMode_ == LiveVideoMode::preview && lastLiveMs_ &&
        now - *lastLiveMs_ < previewIntervalMs_)
        return nullptr;
    if (!takeNewest(0, live_)) return nullptr;
    lastLiveMs_ = now;
    return &live_;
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

bool V4l2Source::showSourceDialog() {
    if (!connected_) return false;
    V4l2SourceDialog dialog;
    dialog.deviceName = name_;
    dialog.controls = device_.queryControls();
    if (dialog.controls.empty()) return false;
    const std::vector<DeviceControl> before = dialog.controls;
    if (!prompts_.runDialog(dialog)) return true;
    for (const DeviceControl& edited : dialog.controls) {
        const auto old = std::find_if(before.begin(), before.end(),
                                      [&](const DeviceControl& c) { return c.id == edited.id; });
        if (old == before.end() || old->readOnly || old->value == edited.value) continue;
        device_.setControl(old->id, clampControlValue(*old, edited.value));
    }
    return true;
}

bool V4l2Source::showFormatDialog() {
    if (!connected_) return false;
    V4l2FormatDialog dialog;
    for (FormatChoice& f : device_.enumerateFormats())
        if (isConvertibleFormat(f.pixelFormat)) dialog.formats.push_back(std::move(f));
    dialog.pixelFormat = active_.layout.pixelFormat;
    dialog.width = active_.layout.width;
    dialog.height = active_.layout.height;
    dialog.interval = interval_;
    if (!prompts_.runDialog(dialog)) return true;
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
    if (prompts_.runDialog(dialog)) setPreviewInterval(dialog.previewIntervalMs);
    return true;
}

bool V4l2Source::showCompressionDialog() {
    if (!connected_) return false;
    V4l2CompressionDialog dialog;
    dialog.format = recordingFormat_;
    if (prompts_.runDialog(dialog)) {
        const auto chosen = static_cast<int>(dialog.format);
        if (chosen == 0 || chosen == 1) recordingFormat_ = dialog.format;
    }
    return true;
}

}  // namespace nj::sources
