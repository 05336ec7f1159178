/*
 * Drives a Video4Linux capture device, from listing its formats, sizes, intervals and controls to
 * streaming through memory-mapped buffers. queryInfo picks the single-planar or multi-planar
 * buffer type that the format and streaming calls use, so a multi-planar device needs that call
 * before them. While streaming, a buffer is either queued with the driver or held by the caller:
 * takeOne fetches it and requeue gives it back. failure_ keeps the error of a device that is gone
 * and stops the dequeue calls until the next successful open.
 */
#include "sources/v4l2device.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace nj::sources {

namespace {

// A v4l2_buffer of either buffer type: the multi-planar kind points at its
// one plane, which lives alongside.
struct BufferArg {
    v4l2_buffer b{};
    v4l2_plane plane{};

    BufferArg(std::uint32_t type, std::uint32_t index) {
        b.type = type;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = index;
        if (type == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE) {
            b.m.planes = &plane;
            b.length = 1;
        }
    }
    // b.m.planes points into this very object, so a copy would still point at the plane of the
    // original.
    BufferArg(const BufferArg&) = delete;
    BufferArg& operator=(const BufferArg&) = delete;

    bool multiPlanar() const { return b.type == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE; }
    // In the multi-planar case b.length holds the number of planes, not bytes, so the size has to
    // come from the plane itself.
    std::uint32_t length() const { return multiPlanar() ? plane.length : b.length; }
    std::int64_t offset() const { return multiPlanar() ? plane.m.mem_offset : b.m.offset; }
    std::uint32_t bytesUsed() const { return multiPlanar() ? plane.bytesused : b.bytesused; }
    std::uint32_t dataOffset() const { return multiPlanar() ? plane.data_offset : 0; }
};

// Enumeration loops stop here whatever a driver claims.
constexpr std::uint32_t maxEnumeration = 256;

// Sizes offered from a stepwise or continuous size range.
constexpr std::array<std::array<int, 2>, 12> commonSizes{{{160, 120},
                                                          {320, 240},
                                                          {352, 288},
                                                          {640, 480},
                                                          {800, 600},
                                                          {1024, 768},
                                                          {1280, 720},
                                                          {1280, 960},
                                                          {1280, 1024},
                                                          {1392, 1040},
                                                          {1600, 1200},
                                                          {1920, 1080}}};

// Copies up to the first zero byte, or the whole array when there is none, so a field filled to
// its last byte is not read past its end.
template <std::size_t N>
std::string fixedText(const std::uint8_t (&text)[N]) {
    const auto* end = std::find(text, text + N, std::uint8_t{0});
    return std::string(reinterpret_cast<const char*>(text), reinterpret_cast<const char*>(end));
}

template <std::size_t N>
std::string fixedText(const char (&text)[N]) {
    return std::string(text, std::find(text, text + N, '\0'));
}

// Steps count from the minimum, not from zero. With minimum 32 and step 32, width 800 fits (768 is
// 24 steps) while 1392 does not (1360 leaves 16 over). A step of 0 or 1 accepts every value in the
// range.
bool fitsStep(int value, std::uint32_t minimum, std::uint32_t maximum, std::uint32_t step) {
    if (value < static_cast<int>(minimum) || value > static_cast<int>(maximum)) return false;
    return step <= 1 || (static_cast<std::uint32_t>(value) - minimum) % step == 0;
}

// An empty result makes queryControls leave the control out of its list.
std::optional<ControlType> controlType(std::uint32_t v4l2Type) {
    switch (v4l2Type) {
        case V4L2_CTRL_TYPE_INTEGER:
            return ControlType::integer;
        case V4L2_CTRL_TYPE_BOOLEAN:
            return ControlType::boolean;
        case V4L2_CTRL_TYPE_MENU:
            return ControlType::menu;
        case V4L2_CTRL_TYPE_INTEGER_MENU:
            return ControlType::integerMenu;
        case V4L2_CTRL_TYPE_BUTTON:
            return ControlType::button;
        default:
            return std::nullopt;  // classes, strings, 64-bit and compound controls
    }
}

}  // namespace

// A device already open is closed first, even when the new path then fails to open. openError_
// keeps the negative error code of a failed open and is 0 after a good one.
bool V4l2Device::open(const std::string& path) {
    close();
    const int fd = io_.open(path);
    openError_ = fd < 0 ? fd : 0;
    if (fd < 0) return false;
    fd_ = fd;
    failure_ = 0;
    ioErrorsInARow_ = 0;
    return true;
}

void V4l2Device::close() {
    if (fd_ < 0) return;
    // Stopping and unmapping need the descriptor still valid, so they come before it is closed.
    stopStreaming();
    io_.close(fd_);
    fd_ = -1;
}

std::optional<DeviceInfo> V4l2Device::queryInfo() {
    v4l2_capability cap{};
    if (xioctl(VIDIOC_QUERYCAP, &cap) != 0) return std::nullopt;
    DeviceInfo info;
    info.driver = fixedText(cap.driver);
    info.card = fixedText(cap.card);
    // With V4L2_CAP_DEVICE_CAPS set, device_caps describes the opened node alone, whereas
    // capabilities covers the whole physical device, which may have other nodes that capture when
    // this one does not.
    info.capabilities =
        (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    // A device that only speaks the multi-planar interface is used through it,
    // for formats of a single plane.
    bufferType_ = !(info.capabilities & V4L2_CAP_VIDEO_CAPTURE) &&
                          (info.capabilities & V4L2_CAP_VIDEO_CAPTURE_MPLANE)
                      ? V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE
                      : V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return info;
}

std::vector<FormatChoice> V4l2Device::enumerateFormats() {
    std::vector<FormatChoice> formats;
    for (std::uint32_t i = 0; i < maxEnumeration; ++i) {
        v4l2_fmtdesc desc{};
        desc.index = i;
        desc.type = bufferType_;
        // The driver ends the list with an error, so a real failure looks the same and gives a
        // shorter or empty list.
        if (xioctl(VIDIOC_ENUM_FMT, &desc) != 0) break;
        FormatChoice choice;
        choice.pixelFormat = desc.pixelformat;
        choice.description = fixedText(desc.description);
        choice.sizes = enumerateSizes(desc.pixelformat);
        formats.push_back(std::move(choice));
    }
    return formats;
}

std::vector<SizeChoice> V4l2Device::enumerateSizes(std::uint32_t pixelFormat) {
    std::vector<SizeChoice> sizes;
    for (std::uint32_t i = 0; i < maxEnumeration; ++i) {
        v4l2_frmsizeenum size{};
        size.index = i;
        size.pixel_format = pixelFormat;
        if (xioctl(VIDIOC_ENUM_FRAMESIZES, &size) != 0) break;
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            sizes.push_back({static_cast<int>(size.discrete.width),
                             static_cast<int>(size.discrete.height),
                             {}});
            continue;
        }
        // A range comes as one answer: offer the usual sizes inside it and its largest.
        const v4l2_frmsize_stepwise& r = size.stepwise;
        for (const auto& [w, h] : commonSizes) {
            if (fitsStep(w, r.min_width, r.max_width, r.step_width) &&
                fitsStep(h, r.min_height, r.max_height, r.step_height))
                sizes.push_back({w, h, {}});
        }
        // The largest size may already have come from the table: a range up to 1920x1080 can add
        // that size twice. The duplicates are removed below.
        sizes.push_back({static_cast<int>(r.max_width), static_cast<int>(r.max_height), {}});
        break;
    }
    // Largest area first, and the wider one first among equal areas. The tie rule also puts
    // identical sizes next to each other, which std::unique needs to find them.
    std::sort(sizes.begin(), sizes.end(), [](const SizeChoice& a, const SizeChoice& b) {
        const long long areaA = 1LL * a.width * a.height, areaB = 1LL * b.width * b.height;
        return areaA != areaB ? areaA > areaB : a.width > b.width;
    });
    sizes.erase(std::unique(sizes.begin(), sizes.end(),
                            [](const SizeChoice& a, const SizeChoice& b) {
                                return a.width == b.width && a.height == b.height;
                            }),
                sizes.end());
    // Intervals are asked for only after duplicates are gone, so that no size costs a second round
    // of queries.
    for (SizeChoice& s : sizes) s.intervals = enumerateIntervals(pixelFormat, s.width, s.height);
    return sizes;
}

std::vector<FrameInterval> V4l2Device::enumerateIntervals(std::uint32_t pixelFormat, int width,
                                                          int height) {
    std::vector<FrameInterval> intervals;
    for (std::uint32_t i = 0; i < maxEnumeration; ++i) {
        v4l2_frmivalenum ival{};
        ival.index = i;
        ival.pixel_format = pixelFormat;
        ival.width = static_cast<std::uint32_t>(width);
        ival.height = static_cast<std::uint32_t>(height);
        if (xioctl(VIDIOC_ENUM_FRAMEINTERVALS, &ival) != 0) break;
        if (ival.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            intervals.push_back({ival.discrete.numerator, ival.discrete.denominator});
            continue;
        }
        // A range gives only its two ends, the shortest and the longest interval; the steps
        // between them are not offered.
        intervals.push_back({ival.stepwise.min.numerator, ival.stepwise.min.denominator});
        intervals.push_back({ival.stepwise.max.numerator, ival.stepwise.max.denominator});
        break;
    }
    std::erase_if(intervals, [](const FrameInterval& f) { return !f.valid(); });
    std::sort(intervals.begin(), intervals.end(),
              [](const FrameInterval& a, const FrameInterval& b) {
                  // Compares the fractions by cross-multiplying, without rounding: for 1/30 and
                  // 1/15, 1*15 < 1*30 puts 1/30 first. Shortest intervals, the fastest rates, thus
                  // lead the list. The 64-bit products hold the driver's 32-bit terms without
                  // overflow.
                  return 1ULL * a.numerator * b.denominator < 1ULL * b.numerator * a.denominator;
              });
    return intervals;
}

// The two buffer types use different members of the same union, so the branch must match the type
// put into the request.
std::optional<ActiveFormat> V4l2Device::currentFormat() {
    v4l2_format fmt{};
    fmt.type = bufferType_;
    if (xioctl(VIDIOC_G_FMT, &fmt) != 0) return std::nullopt;
    ActiveFormat active;
    if (multiPlanar()) {
        const v4l2_pix_format_mplane& mp = fmt.fmt.pix_mp;
        // Formats of several planes (NV12M and the like) are not read.
        if (mp.num_planes != 1) return std::nullopt;
        active.layout.pixelFormat = mp.pixelformat;
        active.layout.width = static_cast<int>(mp.width);
        active.layout.height = static_cast<int>(mp.height);
        active.layout.bytesPerLine = static_cast<int>(mp.plane_fmt[0].bytesperline);
        active.sizeImage = mp.plane_fmt[0].sizeimage;
        return active;
    }
    active.layout.pixelFormat = fmt.fmt.pix.pixelformat;
    active.layout.width = static_cast<int>(fmt.fmt.pix.width);
    active.layout.height = static_cast<int>(fmt.fmt.pix.height);
    active.layout.bytesPerLine = static_cast<int>(fmt.fmt.pix.bytesperline);
    active.sizeImage = fmt.fmt.pix.sizeimage;
    return active;
}

std::optional<ActiveFormat> V4l2Device::setFormat(std::uint32_t pixelFormat, int width,
                                                  int height) {
    v4l2_format fmt{};
    fmt.type = bufferType_;
    if (multiPlanar()) {
        fmt.fmt.pix_mp.pixelformat = pixelFormat;
        fmt.fmt.pix_mp.width = static_cast<std::uint32_t>(width);
        fmt.fmt.pix_mp.height = static_cast<std::uint32_t>(height);
        fmt.fmt.pix_mp.field = V4L2_FIELD_NONE;
        fmt.fmt.pix_mp.num_planes = 1;
    } else {
        fmt.fmt.pix.pixelformat = pixelFormat;
        fmt.fmt.pix.width = static_cast<std::uint32_t>(width);
        fmt.fmt.pix.height = static_cast<std::uint32_t>(height);
        fmt.fmt.pix.field = V4L2_FIELD_NONE;
    }
    if (xioctl(VIDIOC_S_FMT, &fmt) != 0) return std::nullopt;
    // The driver may change the requested format or size to one it supports and still report
    // success. Reading it back gives the caller what is really set, including the line length and
    // image size, so the result has to be compared with the request.
    return currentFormat();
}

// An interval without values stands for a failed query.
FrameInterval V4l2Device::currentInterval() {
    v4l2_streamparm parm{};
    parm.type = bufferType_;
    if (xioctl(VIDIOC_G_PARM, &parm) != 0) return {};
    const v4l2_fract& f = parm.parm.capture.timeperframe;
    return {f.numerator, f.denominator};
}

bool V4l2Device::setInterval(FrameInterval interval) {
    if (!interval.valid()) return false;
    v4l2_streamparm parm{};
    parm.type = bufferType_;
    // The current parameters are read first so that the set call sends the other fields back
    // unchanged.
    if (xioctl(VIDIOC_G_PARM, &parm) != 0) return false;
    if (!(parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) return false;
    parm.parm.capture.timeperframe = {interval.numerator, interval.denominator};
    // True means the driver took the request, not that it set this exact interval: it may choose a
    // near one, which currentInterval then reports.
    return xioctl(VIDIOC_S_PARM, &parm) == 0;
}

std::vector<DeviceControl> V4l2Device::queryControls() {
    std::vector<DeviceControl> controls;
    // With this flag the driver answers with the first control whose id is above the given one, so
    // the walk starts at the lowest id and needs no list of known ids.
    std::uint32_t nextId = V4L2_CTRL_FLAG_NEXT_CTRL;
    bool extended = true;
    for (std::uint32_t n = 0; n < maxEnumeration; ++n) {
        DeviceControl control;
        std::uint32_t type = 0, flags = 0;
        if (extended) {
            v4l2_query_ext_ctrl q{};
            q.id = nextId;
            const int result = xioctl(VIDIOC_QUERY_EXT_CTRL, &q);
            // Only the very first query may switch to the plain call. nextId is still unchanged
            // then, so the second pass starts the list from its beginning.
            if (result == -ENOTTY && n == 0) {
                extended = false;  // an older driver: the plain query gives the same list
                continue;
            }
            if (result != 0) break;
            control.id = q.id;
            control.name = fixedText(q.name);
            control.minimum = q.minimum;
            control.maximum = q.maximum;
            control.step = static_cast<std::int64_t>(q.step);
            control.defaultValue = q.default_value;
            type = q.type;
            flags = q.flags;
        } else {
            v4l2_queryctrl q{};
            q.id = nextId;
            if (xioctl(VIDIOC_QUERYCTRL, &q) != 0) break;
            control.id = q.id;
            control.name = fixedText(q.name);
            control.minimum = q.minimum;
            control.maximum = q.maximum;
            control.step = q.step;
            control.defaultValue = q.default_value;
            type = q.type;
            flags = q.flags;
        }
        // Moves on before any of the skips below; otherwise a skipped control would be returned
        // again on each pass until the loop limit.
        nextId = control.id | V4L2_CTRL_FLAG_NEXT_CTRL;
        const auto kind = controlType(type);
        if (!kind || (flags & V4L2_CTRL_FLAG_DISABLED)) continue;
        control.type = *kind;
        control.readOnly = (flags & V4L2_CTRL_FLAG_READ_ONLY) != 0;
        control.inactive = (flags & V4L2_CTRL_FLAG_INACTIVE) != 0;
        // Keeps the step usable as a divisor and as an increment for controls that report 0.
        if (control.step < 1) control.step = 1;
        // The default stands in where no value can be read: for buttons, write-only controls and
        // failed reads.
        control.value = control.defaultValue;
        if (control.type != ControlType::button && !(flags & V4L2_CTRL_FLAG_WRITE_ONLY)) {
            v4l2_control c{};
            c.id = control.id;
            if (xioctl(VIDIOC_G_CTRL, &c) == 0) control.value = c.value;
        }
        if (control.type == ControlType::menu || control.type == ControlType::integerMenu) {
            // The loop variable is the menu index itself, not a count, so indices from
            // maxEnumeration up are left out even when the menu starts high.
            for (std::int64_t i = std::max<std::int64_t>(control.minimum, 0);
                 i <= control.maximum && i < static_cast<std::int64_t>(maxEnumeration); ++i) {
                v4l2_querymenu m{};
                m.id = control.id;
                m.index = static_cast<std::uint32_t>(i);
                if (xioctl(VIDIOC_QUERYMENU, &m) != 0) continue;  // gaps are allowed
                ControlMenuItem item;
                item.value = i;
                item.label =
                    control.type == ControlType::menu ? fixedText(m.name) : std::to_string(m.value);
                control.menuItems.push_back(std::move(item));
            }
        }
        controls.push_back(std::move(control));
    }
    return controls;
}

// The value travels as 32 bits and is not checked against the control's range here;
// clampControlValue does that. The result is 0 or a negative error code.
int V4l2Device::setControl(std::uint32_t id, std::int64_t value) {
    v4l2_control c{};
    c.id = id;
    c.value = static_cast<std::int32_t>(value);
    return xioctl(VIDIOC_S_CTRL, &c);
}

// Buffers are requested, mapped, queued and only then is the stream switched on. A failure at any
// step gives back what was obtained so far, so the device ends up either streaming or without
// buffers. Starting again while streaming first ends the old stream.
bool V4l2Device::startStreaming(int bufferCount) {
    if (fd_ < 0) return false;
    stopStreaming();
    v4l2_requestbuffers req{};
    req.count = static_cast<std::uint32_t>(bufferCount);
    req.type = bufferType_;
    req.memory = V4L2_MEMORY_MMAP;
    if (xioctl(VIDIOC_REQBUFS, &req) != 0) return false;
    // The driver may grant fewer buffers than asked for. With a single one it would have nothing
    // to fill while the caller holds a frame.
    if (req.count < 2) {
        // Granted buffers must be freed again even when too few to stream with.
        freeGrantedBuffers();
        return false;
    }
    buffers_.resize(std::min<std::uint32_t>(req.count, VIDEO_MAX_FRAME));
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
        BufferArg a(bufferType_, static_cast<std::uint32_t>(i));
        if (xioctl(VIDIOC_QUERYBUF, &a.b) != 0) {
            releaseBuffers();
            return false;
        }
        buffers_[i].address = io_.mmap(fd_, a.length(), a.offset());
        if (!buffers_[i].address) {
            releaseBuffers();
            return false;
        }
        // If a later buffer fails, releaseBuffers unmaps with this length and passes over entries
        // that have no address yet.
        buffers_[i].length = a.length();
    }
    // The driver fills only queued buffers, so each one is handed over before the stream starts.
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
        BufferArg a(bufferType_, static_cast<std::uint32_t>(i));
        if (xioctl(VIDIOC_QBUF, &a.b) != 0) {
            releaseBuffers();
            return false;
        }
    }
    int type = static_cast<int>(bufferType_);
    if (xioctl(VIDIOC_STREAMON, &type) != 0) {
        releaseBuffers();
        return false;
    }
    streaming_ = true;
    return true;
}

// Data pointers from earlier dequeues become invalid here, as the buffers are unmapped. The result
// of the stop call is ignored, so the cleanup also runs for a device that no longer answers.
void V4l2Device::stopStreaming() {
    if (streaming_) {
        int type = static_cast<int>(bufferType_);
        xioctl(VIDIOC_STREAMOFF, &type);
        streaming_ = false;
    }
    releaseBuffers();
}

void V4l2Device::releaseBuffers() {
    // An empty list also skips the request to the driver, which is why startStreaming frees a
    // grant that is too small directly.
    if (buffers_.empty()) return;
    // Unmapping comes before freeing, because a driver may refuse to free buffers that are still
    // mapped.
    for (Buffer& b : buffers_)
        if (b.address) io_.munmap(b.address, b.length);
    buffers_.clear();
    freeGrantedBuffers();
}

// Requesting zero buffers is how V4L2 frees those granted before.
void V4l2Device::freeGrantedBuffers() {
    v4l2_requestbuffers req{};
    req.count = 0;
    req.type = bufferType_;
    req.memory = V4L2_MEMORY_MMAP;
    xioctl(VIDIOC_REQBUFS, &req);
}

namespace {

// Expects negative error codes. Others, such as -EAGAIN when no frame is ready, do not count as
// the loss of the device.
bool deviceGone(int error) {
    return error == -ENODEV || error == -EIO || error == -EPIPE || error == -ENXIO;
}

}  // namespace

// Tries to take one finished buffer. With Take::frame the caller holds the buffer and must requeue
// it; with Take::broken there is nothing to give back. Take::none means nothing usable came this
// time, and Take::failed that failure_ is set.
V4l2Device::Take V4l2Device::takeOne(std::int64_t frameIntervalUs, Dequeued& into) {
    BufferArg a(bufferType_, 0);
    const int result = xioctl(VIDIOC_DQBUF, &a.b);
    // An I/O error can be passing, so those before the limit count as no frame. The one that
    // reaches transientIoErrorLimit goes on to deviceGone and ends the stream. Any successful
    // dequeue starts the count again.
    if (result == -EIO && ++ioErrorsInARow_ < transientIoErrorLimit) return Take::none;
    if (result != 0) {
        if (deviceGone(result)) failure_ = -result;
        return failure_ ? Take::failed : Take::none;
    }
    ioErrorsInARow_ = 0;
    const v4l2_buffer& b = a.b;
    if (b.index >= buffers_.size()) return Take::broken;
    const Buffer& buffer = buffers_[b.index];
    // Keeps the reported sizes inside the mapping. With 1000 bytes used, a mapping of 800 and an
    // offset of 100, end is 800 and begin 100, which leaves 700 bytes. An offset past the end
    // gives an empty range, treated as broken.
    const std::size_t end = std::min<std::size_t>(a.bytesUsed(), buffer.length);
    const std::size_t begin = std::min<std::size_t>(a.dataOffset(), end);
    if ((b.flags & V4L2_BUF_FLAG_ERROR) || end == begin) {
        requeue(static_cast<int>(b.index));
        return Take::broken;
    }
    into = Dequeued{static_cast<int>(b.index),
                    {static_cast<const std::uint8_t*>(buffer.address) + begin, end - begin},
                    b.sequence,
                    0};
    // Stamps of another clock cannot be compared with monotonic times. exposureStartUs then stays
    // 0, which dequeueFresh reads as unknown.
    if ((b.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC) {
        const std::int64_t stampUs =
            std::int64_t{b.timestamp.tv_sec} * 1000000 + b.timestamp.tv_usec;
        // A frame stamped at its end began (at the latest) one interval earlier.
        const bool atStart =
            (b.flags & V4L2_BUF_FLAG_TSTAMP_SRC_MASK) == V4L2_BUF_FLAG_TSTAMP_SRC_SOE;
        // With an interval of 33333, an end stamp of 5000000 gives a start of 4966667.
        into.exposureStartUs = atStart ? stampUs : stampUs - frameIntervalUs;
    }
    return Take::frame;
}

void V4l2Device::noteWaitFailure(int result) {
    // poll only says something is wrong; DQBUF tells what.
    Dequeued ignored;
    // The dequeue is made only for its error code, so a frame that does arrive goes straight back
    // to the driver.
    if (takeOne(0, ignored) == Take::frame) requeue(ignored.index);
    // A poll error alone is not the end: a DQBUF that keeps failing is.
    if (!failure_ && deviceGone(result) && result != -EIO) failure_ = -result;
}

// Returns the newest finished frame whose exposure began at or after sinceUs, a monotonic time.
// With sinceUs 1000000 and frames begun at 980000, 1010000 and 1043000, the first is requeued as
// too old, the second is held until the third replaces it, and the third is returned. The caller
// must requeue that one. Nothing comes back on a timeout or failure.
std::optional<V4l2Device::Dequeued> V4l2Device::dequeueFresh(std::int64_t sinceUs,
                                                             std::int64_t frameIntervalUs,
                                                             int timeoutMs) {
    if (!streaming_ || failure_) return std::nullopt;
    const std::int64_t deadlineUs = io_.monotonicUs() + std::int64_t{timeoutMs} * 1000;
    std::optional<Dequeued> fresh;
    // Without timestamps, a frame counts as fresh once a wait came before it.
    bool waited = false;
    for (;;) {
        // Every buffer can be done at most once per pass; the bound guards
        // against a driver that keeps answering.
        const std::size_t passes = buffers_.size() * 2 + 2;
        for (std::size_t pass = 0; pass < passes; ++pass) {
            Dequeued frame;
            const Take take = takeOne(frameIntervalUs, frame);
            if (take == Take::failed) {
                // A frame already held has to go back even on failure, since the caller gets no
                // index to requeue it with.
                if (fresh) requeue(fresh->index);
                return std::nullopt;
            }
            if (take == Take::none) break;
            if (take == Take::broken) continue;
            const bool isFresh =
                frame.exposureStartUs != 0 ? frame.exposureStartUs >= sinceUs : waited;
            if (!isFresh) {
                requeue(frame.index);
                continue;
            }
            // A newer frame replaces the held one, whose buffer returns to the driver, so at most
            // one buffer is kept out of the queue.
            if (fresh) requeue(fresh->index);
            fresh = frame;
        }
        if (fresh) return fresh;
        const std::int64_t leftUs = deadlineUs - io_.monotonicUs();
        // Even when the deadline has passed, one wait of zero length still takes place, so a
        // timeout of 0 also checks for a frame that is just ready.
        if (leftUs <= 0 && waited) return std::nullopt;
        // Rounds up to whole milliseconds: 1500 microseconds left wait for 2. Rounding down would
        // turn the last part of a millisecond into no wait and give up too early.
        const int result =
            io_.waitReadable(fd_, leftUs > 0 ? static_cast<int>((leftUs + 999) / 1000) : 0);
        waited = true;
        if (result < 0) {
            noteWaitFailure(result);
            return std::nullopt;
        }
        if (result == 0) return std::nullopt;
    }
}

// Empties the queue of finished frames without waiting, so that later dequeues do not begin with
// old images. Broken buffers do not stop it, and the bound ends it with a driver that keeps
// answering.
void V4l2Device::discardFinished() {
    if (!streaming_ || failure_) return;
    const std::size_t passes = buffers_.size() * 2 + 2;
    for (std::size_t pass = 0; pass < passes; ++pass) {
        Dequeued frame;
        const Take take = takeOne(0, frame);
        if (take == Take::none || take == Take::failed) return;
        if (take == Take::frame) requeue(frame.index);
    }
}

// Returns the next finished frame in the driver's order, without the freshness test or the
// skipping of dequeueFresh. It looks at the queue, waits once for up to timeoutMs if nothing
// usable was there, and looks again. If that second look finds only broken buffers the result is
// empty, possibly before the time is up. The caller must requeue the frame.
std::optional<V4l2Device::Dequeued> V4l2Device::dequeueNext(int timeoutMs,
                                                            std::int64_t frameIntervalUs) {
    if (!streaming_ || failure_) return std::nullopt;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::size_t passes = buffers_.size() + 1;
        for (std::size_t pass = 0; pass < passes; ++pass) {
            Dequeued frame;
            const Take take = takeOne(frameIntervalUs, frame);
            if (take == Take::frame) return frame;
            if (take != Take::broken) break;
        }
        if (failure_ || attempt == 1) return std::nullopt;
        const int result = io_.waitReadable(fd_, timeoutMs);
        if (result < 0) {
            noteWaitFailure(result);
            return std::nullopt;
        }
        if (result == 0) return std::nullopt;
    }
    return std::nullopt;
}

// Once requeued, the buffer may be overwritten at any time, so the frame's data must be used or
// copied before. An index outside the buffers is ignored.
void V4l2Device::requeue(int index) {
    if (index < 0 || index >= static_cast<int>(buffers_.size())) return;
    BufferArg a(bufferType_, static_cast<std::uint32_t>(index));
    xioctl(VIDIOC_QBUF, &a.b);
}

// Limits the value to the range, then rounds down to a step counted from the minimum. With range
// 10 to 100 and step 8, 30 becomes 10 + 20 / 8 * 8 = 26, and 120 is first cut to 100 and then
// becomes 98. A maximum below the minimum gives the minimum, and booleans turn any nonzero value
// into 1.
std::int64_t clampControlValue(const DeviceControl& control, std::int64_t value) {
    if (control.type == ControlType::boolean) return value != 0 ? 1 : 0;
    const std::int64_t clamped =
        std::clamp(value, control.minimum, std::max(control.minimum, control.maximum));
    const std::int64_t step = std::max<std::int64_t>(control.step, 1);
    return control.minimum + (clamped - control.minimum) / step * step;
}

}  // namespace nj::sources
