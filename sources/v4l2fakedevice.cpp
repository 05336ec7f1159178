// The fake device's side: the formats it settles on, its controls, and its
// answer to each request.
#include "sources/v4l2fakeio.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "sources/v4l2pixels.h"

namespace nj::sources {

namespace {

// Fills one of the fixed byte fields of the V4L2 structs. Zeroing first pads a short text with
// NULs, and a text longer than the field is cut. The element type of the field picks between this
// overload and the char one below.
template <std::size_t N>
void putText(std::uint8_t (&to)[N], const std::string& text) {
    std::memset(to, 0, N);
    std::memcpy(to, text.data(),
                std::min(text.size(), N));  // may fill without a NUL, as drivers may
}

// Unlike the byte overload, this one keeps the last element zero, so the result is terminated at
// any length: a 32-element name takes at most 31 characters.
template <std::size_t N>
void putText(char (&to)[N], const std::string& text) {
    std::memset(to, 0, N);
    std::memcpy(to, text.data(), std::min(text.size(), N - 1));
}

// Bits one pixel takes in memory, not its significant bits, so Y10 and Y12 count 16. YUYV and UYVY
// share chroma between two pixels and also average 16. The answer 0 marks formats without a fixed
// line length, which bytesPerLineOf and sizeImageOf test for. A format not listed here counts as 8
// bits.
int rawBitsPerPixel(std::uint32_t fourcc) {
    switch (fourcc) {
        case V4L2_PIX_FMT_YUYV:
        case V4L2_PIX_FMT_UYVY:
        case V4L2_PIX_FMT_Y10:
        case V4L2_PIX_FMT_Y12:
        case V4L2_PIX_FMT_Y16:
            return 16;
        case V4L2_PIX_FMT_RGB24:
        case V4L2_PIX_FMT_BGR24:
            return 24;
        case V4L2_PIX_FMT_MJPEG:
        case V4L2_PIX_FMT_JPEG:
            return 0;
        default:
            return 8;
    }
}

// The control after id (with the NEXT flag) or id itself.
const FakeV4l2Control* findControl(const FakeV4l2Device& d, std::uint32_t id) {
    // With the NEXT flag the search takes the smallest id above the given one, so a caller can
    // walk the controls in id order even when the list is unsorted. With ids 30, 10 and 20, asking
    // for the next after 10 gives 20, and after 30 gives null, which the queries turn into -EINVAL
    // to end the walk.
    const bool next = (id & V4L2_CTRL_FLAG_NEXT_CTRL) != 0;
    const std::uint32_t base = id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
    const FakeV4l2Control* found = nullptr;
    for (const FakeV4l2Control& c : d.controls) {
        if (next ? (c.id > base && (!found || c.id < found->id)) : c.id == base) found = &c;
    }
    return found;
}

// The control's flags as the device reports them now.
std::uint32_t currentFlags(const FakeV4l2Device& d, const FakeV4l2Control& c) {
    // An activeWhenId of 0 means the control depends on no other. Otherwise it reads as inactive
    // while the control it names holds a value other than activeWhenValue. The flag is worked out
    // at each query, so writing the other control changes it at once. If no control has that id,
    // the stored flags stand.
    if (c.activeWhenId == 0) return c.flags;
    for (const FakeV4l2Control& other : d.controls)
        if (other.id == c.activeWhenId && other.value != c.activeWhenValue)
            return c.flags | V4L2_CTRL_FLAG_INACTIVE;
    return c.flags;
}

// Drivers settle on an offered format and the offered size nearest in area.
void settle(const FakeV4l2Device& d, std::uint32_t& fourcc, int& width, int& height) {
    // Rewrites the request in place with what the device would really use. An unknown format falls
    // back to the first one offered. With no formats at all the request stays as it came, and a
    // format without sizes leaves the width and height alone.
    const FakeV4l2Format* format = nullptr;
    for (const FakeV4l2Format& f : d.formats)
        if (f.pixelFormat == fourcc) format = &f;
    if (!format) {
        if (d.formats.empty()) return;
        format = &d.formats.front();
    }
    fourcc = format->pixelFormat;
    // The 1LL makes the product 64 bits wide, so large requested sizes do not overflow int. Area
    // and width are saved here because the loop overwrites width and height while it is still
    // comparing.
    const long long wantedArea = 1LL * width * height;
    const int wantedWidth = width;
    long long bestDistance = -1;
    for (const auto& [w, h] : format->sizes) {
        // The width difference is added to the area difference, which separates sizes of similar
        // area. For a wanted 1000x600, 640x480 scores 292800 + 360 = 293160 and 1280x720 scores
        // 321600 + 280 = 321880, so 640x480 wins. On a tie the size listed first stays.
        const long long distance =
            std::llabs(1LL * w * h - wantedArea) + std::llabs(1LL * w - wantedWidth);
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            width = w;
            height = h;
        }
    }
}

// The extra bytes model line padding: YUYV at 640 pixels gives 640 * 16 / 8 = 1280, and 1312 with
// 32 extra. Compressed formats answer 0 and ignore the padding.
int bytesPerLineOf(std::uint32_t fourcc, int width, int extra) {
    const int bits = rawBitsPerPixel(fourcc);
    return bits == 0 ? 0 : width * bits / 8 + extra;
}

// Uncompressed images take whole padded lines, so YUYV at 640x480 needs 1280 * 480 = 614400 bytes.
// Compressed ones have no line length and get an upper bound of two bytes per pixel plus 4096,
// here 618496. REQBUFS allocates its buffers by the same sum.
std::uint32_t sizeImageOf(std::uint32_t fourcc, int width, int height, int extra) {
    const int bpl = bytesPerLineOf(fourcc, width, extra);
    return static_cast<std::uint32_t>(bpl == 0 ? width * height * 2 + 4096 : bpl * height);
}

// Multi-planar answer with the whole image in a single plane, so line length and size sit in
// plane_fmt[0] instead of in the format itself. The numbers are the same as describe gives.
void describeOnePlane(std::uint32_t fourcc, int width, int height, int extra,
                      v4l2_pix_format_mplane& mp) {
    mp.pixelformat = fourcc;
    mp.width = static_cast<std::uint32_t>(width);
    mp.height = static_cast<std::uint32_t>(height);
    mp.field = V4L2_FIELD_NONE;
    mp.num_planes = 1;
    mp.plane_fmt[0].bytesperline = static_cast<std::uint32_t>(bytesPerLineOf(fourcc, width, extra));
    mp.plane_fmt[0].sizeimage = sizeImageOf(fourcc, width, height, extra);
}

void describe(std::uint32_t fourcc, int width, int height, int extra, v4l2_pix_format& pix) {
    pix.pixelformat = fourcc;
    pix.width = static_cast<std::uint32_t>(width);
    pix.height = static_cast<std::uint32_t>(height);
    pix.bytesperline = static_cast<std::uint32_t>(bytesPerLineOf(fourcc, width, extra));
    pix.sizeimage = sizeImageOf(fourcc, width, height, extra);
    pix.field = V4L2_FIELD_NONE;
}

}  // namespace

int FakeV4l2Device::bytesPerLine() const {
    return bytesPerLineOf(pixelFormat, width, extraBytesPerLine);
}

std::uint32_t FakeV4l2Device::sizeImage() const {
    return sizeImageOf(pixelFormat, width, height, extraBytesPerLine);
}

std::uint32_t FakeV4l2Device::bufferType() const {
    return multiPlanar ? V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE : V4L2_BUF_TYPE_VIDEO_CAPTURE;
}

// An interval of 1/25 gives 1000 * 1 / 25 = 40 ms. An unset or zero interval counts as 30 frames
// per second, which also keeps catchUp from dividing by zero.
double FakeV4l2Device::frameIntervalMs() const {
    return interval.valid() ? 1000.0 * interval.numerator / interval.denominator : 1000.0 / 30;
}

bool FakeV4l2Device::offered(std::uint32_t fourcc) const {
    return std::any_of(formats.begin(), formats.end(),
                       [&](const FakeV4l2Format& f) { return f.pixelFormat == fourcc; });
}

// Runs with the mutex already held by ioctl, and so do the helpers it calls. Failures come back as
// a negative errno value. Requests that carry a buffer type are refused with -EINVAL when it is
// not the device's own kind, so a single-planar request to a multi-planar device fails.
int FakeV4l2Io::handle(FakeV4l2Device& d, unsigned long request, void* arg) {
    switch (request) {
        case VIDIOC_QUERYCAP: {
            auto& cap = *static_cast<v4l2_capability*>(arg);
            cap = {};
            putText(cap.driver, d.driver);
            putText(cap.card, d.card);
            putText(cap.bus_info, "platform:fake");
            cap.device_caps = d.deviceCaps;
            // V4L2_CAP_DEVICE_CAPS tells the caller that device_caps is filled in and describes
            // this node.
            cap.capabilities = d.deviceCaps | V4L2_CAP_DEVICE_CAPS;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto& desc = *static_cast<v4l2_fmtdesc*>(arg);
            // An index past the last format answers -EINVAL, which is how a V4L2 enumeration ends.
            // The size and interval enumerations below end the same way.
            if (desc.type != d.bufferType() || desc.index >= d.formats.size()) return -EINVAL;
            const FakeV4l2Format& f = d.formats[desc.index];
            desc.pixelformat = f.pixelFormat;
            desc.flags = isCompressedFormat(f.pixelFormat) ? V4L2_FMT_FLAG_COMPRESSED : 0;
            // A format configured without a description is named by its four-character code.
            putText(desc.description,
                    f.description.empty() ? fourccText(f.pixelFormat) : f.description);
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto& size = *static_cast<v4l2_frmsizeenum*>(arg);
            for (const FakeV4l2Format& f : d.formats) {
                if (f.pixelFormat != size.pixel_format) continue;
                if (size.index >= f.sizes.size()) return -EINVAL;
                size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
                size.discrete.width = static_cast<std::uint32_t>(f.sizes[size.index].first);
                size.discrete.height = static_cast<std::uint32_t>(f.sizes[size.index].second);
                return 0;
            }
            return -EINVAL;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto& ival = *static_cast<v4l2_frmivalenum*>(arg);
            for (const FakeV4l2Format& f : d.formats) {
                if (f.pixelFormat != ival.pixel_format) continue;
                const bool sizeOffered = std::any_of(f.sizes.begin(), f.sizes.end(), [&](auto& s) {
                    return s.first == static_cast<int>(ival.width) &&
                           s.second == static_cast<int>(ival.height);
                });
                // The intervals belong to the format, so each offered size reports the same list.
                // A size the format does not offer has none.
                if (!sizeOffered || ival.index >= f.intervals.size()) return -EINVAL;
                ival.type = V4L2_FRMIVAL_TYPE_DISCRETE;
                ival.discrete = {f.intervals[ival.index].numerator,
                                 f.intervals[ival.index].denominator};
                return 0;
            }
            return -EINVAL;
        }
        case VIDIOC_G_FMT: {
            auto& fmt = *static_cast<v4l2_format*>(arg);
            if (fmt.type != d.bufferType()) return -EINVAL;
            if (d.multiPlanar)
                describeOnePlane(d.pixelFormat, d.width, d.height, d.extraBytesPerLine,
                                 fmt.fmt.pix_mp);
            else
                describe(d.pixelFormat, d.width, d.height, d.extraBytesPerLine, fmt.fmt.pix);
            return 0;
        }
        case VIDIOC_S_FMT:
        case VIDIOC_TRY_FMT: {
            auto& fmt = *static_cast<v4l2_format*>(arg);
            if (fmt.type != d.bufferType()) return -EINVAL;
            // The buffers were sized for the current format, so it cannot change until REQBUFS
            // with a count of 0 or a close has freed them. TRY_FMT stores nothing and is answered
            // at any time.
            if (request == VIDIOC_S_FMT && !d.buffers.empty()) return -EBUSY;
            std::uint32_t fourcc =
                d.multiPlanar ? fmt.fmt.pix_mp.pixelformat : fmt.fmt.pix.pixelformat;
            int w = static_cast<int>(d.multiPlanar ? fmt.fmt.pix_mp.width : fmt.fmt.pix.width);
            int h = static_cast<int>(d.multiPlanar ? fmt.fmt.pix_mp.height : fmt.fmt.pix.height);
            settle(d, fourcc, w, h);
            if (d.multiPlanar)
                describeOnePlane(fourcc, w, h, d.extraBytesPerLine, fmt.fmt.pix_mp);
            else
                describe(fourcc, w, h, d.extraBytesPerLine, fmt.fmt.pix);
            // Both requests report the settled format, but only S_FMT makes it the device's own.
            if (request == VIDIOC_S_FMT) {
                d.pixelFormat = fourcc;
                d.width = w;
                d.height = h;
            }
            return 0;
        }
        case VIDIOC_G_PARM:
        case VIDIOC_S_PARM: {
            auto& parm = *static_cast<v4l2_streamparm*>(arg);
            if (parm.type != d.bufferType()) return -EINVAL;
            if (request == VIDIOC_S_PARM) {
                const v4l2_fract f = parm.parm.capture.timeperframe;
                // A fraction with a zero part leaves the rate as it was. The interval now in force
                // is written back for both requests, so a caller of S_PARM sees what it got.
                if (f.numerator != 0 && f.denominator != 0)
                    d.interval = {f.numerator, f.denominator};
            }
            parm.parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
            parm.parm.capture.timeperframe = {d.interval.numerator, d.interval.denominator};
            return 0;
        }
        case VIDIOC_QUERY_EXT_CTRL: {
            // Answers as a driver that does not know the extended query, while the older QUERYCTRL
            // below keeps working.
            if (!d.answersExtendedQuery) return -ENOTTY;
            auto& q = *static_cast<v4l2_query_ext_ctrl*>(arg);
            const FakeV4l2Control* c = findControl(d, q.id);
            if (!c) return -EINVAL;
            // The struct is cleared only after findControl has read the requested id from it. The
            // id written back is that of the control found, from which a walk with the NEXT flag
            // continues.
            q = {};
            q.id = c->id;
            q.type = c->type;
            putText(q.name, c->name);
            q.minimum = c->minimum;
            q.maximum = c->maximum;
            q.step = static_cast<std::uint64_t>(c->step);
            q.default_value = c->defaultValue;
            q.flags = currentFlags(d, *c);
            q.elems = 1;
            q.elem_size = 4;
            return 0;
        }
        case VIDIOC_QUERYCTRL: {
            auto& q = *static_cast<v4l2_queryctrl*>(arg);
            const FakeV4l2Control* c = findControl(d, q.id);
            if (!c) return -EINVAL;
            q = {};
            q.id = c->id;
            q.type = c->type;
            putText(q.name, c->name);
            q.minimum = c->minimum;
            q.maximum = c->maximum;
            q.step = c->step;
            q.default_value = c->defaultValue;
            q.flags = currentFlags(d, *c);
            return 0;
        }
        case VIDIOC_QUERYMENU: {
            auto& m = *static_cast<v4l2_querymenu*>(arg);
            const FakeV4l2Control* c = findControl(d, m.id);
            // An empty entry is a gap in the menu: its index answers -EINVAL although later
            // indexes may still be valid. A caller therefore has to try the whole range instead of
            // stopping at the first refusal.
            if (!c || m.index >= c->menu.size() || c->menu[m.index].empty()) return -EINVAL;
            // Integer menus carry a number in place of a name, parsed here from the entry's text.
            // That text must start with a number, since std::stoll throws otherwise.
            if (c->type == V4L2_CTRL_TYPE_INTEGER_MENU)
                m.value = std::stoll(c->menu[m.index]);
            else {
                std::uint8_t name[sizeof(m.name)];
                putText(name, c->menu[m.index]);
                std::memcpy(m.name, name, sizeof(name));
            }
            return 0;
        }
        case VIDIOC_G_CTRL:
        case VIDIOC_S_CTRL: {
            auto& ctrl = *static_cast<v4l2_control*>(arg);
            auto it = std::find_if(d.controls.begin(), d.controls.end(),
                                   [&](const FakeV4l2Control& c) { return c.id == ctrl.id; });
            if (it == d.controls.end()) return -EINVAL;
            if (request == VIDIOC_G_CTRL) {
                ctrl.value = it->value;
                return 0;
            }
            // The refusals are tested in this order: read-only, busy, then range, with both limits
            // allowed. Only a value that passes them all is stored and added to controlWrites, so
            // that list holds the accepted writes in order.
            if (it->flags & V4L2_CTRL_FLAG_READ_ONLY) return -EACCES;
            if (it->busy) return -EBUSY;
            if (ctrl.value < it->minimum || ctrl.value > it->maximum) return -ERANGE;
            it->value = ctrl.value;
            d.controlWrites.emplace_back(ctrl.id, ctrl.value);
            return 0;
        }
        case VIDIOC_REQBUFS: {
            auto& req = *static_cast<v4l2_requestbuffers*>(arg);
            if (req.type != d.bufferType() || req.memory != V4L2_MEMORY_MMAP) return -EINVAL;
            // A mapped address points straight into a buffer's vector, so replacing the buffers
            // while any is mapped would leave the caller with a dangling pointer. Streaming must
            // be off and each mapping undone first.
            if (d.streaming || d.mappedBuffers > 0) return -EBUSY;
            d.queued.clear();
            d.done.clear();
            // Grants at most maxBuffers and writes the real number back: a request for 8 with a
            // limit of 4 returns 4. A count of 0 frees them all. Each buffer starts zeroed and has
            // the size of the current format's image.
            d.buffers.assign(
                std::min<std::uint32_t>(req.count, static_cast<std::uint32_t>(d.maxBuffers)),
                std::vector<std::uint8_t>(d.sizeImage()));
            req.count = static_cast<std::uint32_t>(d.buffers.size());
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto& b = *static_cast<v4l2_buffer*>(arg);
            if (b.type != d.bufferType() || b.index >= d.buffers.size()) return -EINVAL;
            const auto length = static_cast<std::uint32_t>(d.buffers[b.index].size());
            if (d.multiPlanar) {
                // For the multi-planar kind, length is the number of entries in the caller's plane
                // array on input, and the byte size goes into the plane.
                if (!b.m.planes || b.length < 1) return -EINVAL;
                b.m.planes[0].length = length;
                b.m.planes[0].m.mem_offset = b.index * bufferOffsetStep;
                b.length = 1;
                return 0;
            }
            b.length = length;
            // The offset is only a token for mmap, which divides it by the same step to find the
            // index again.
            b.m.offset = b.index * bufferOffsetStep;
            return 0;
        }
        case VIDIOC_QBUF: {
            // Frames that ended before this moment are settled first. Otherwise a frame that found
            // no buffer waiting would land in the one being queued now, instead of counting as
            // dropped.
            catchUp(d);
            auto& b = *static_cast<v4l2_buffer*>(arg);
            if (b.type != d.bufferType() || (d.multiPlanar && !b.m.planes) ||
                b.index >= d.buffers.size() ||
                std::find(d.queued.begin(), d.queued.end(), b.index) != d.queued.end())
                return -EINVAL;
            d.queued.push_back(b.index);
            return 0;
        }
        case VIDIOC_DQBUF:
            return dequeue(d, arg);
        case VIDIOC_STREAMON:
            // Streaming needs granted buffers but not queued ones. Buffers queued beforehand stay
            // queued, while the start time and the sequence number are reset, since frame times
            // are counted from here.
            if (d.buffers.empty()) return -EINVAL;
            d.streaming = true;
            d.streamOnMs = nowMs();
            d.nextSequence = 0;
            d.done.clear();
            return 0;
        case VIDIOC_STREAMOFF:
            // Queued and finished buffers alike return to the caller's hands. They stay allocated
            // and mapped, but have to be queued again before the next start can fill them.
            d.streaming = false;
            d.queued.clear();
            d.done.clear();
            return 0;
        default:
            return -ENOTTY;
    }
}

}  // namespace nj::sources
