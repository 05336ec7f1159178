/*
 * Runs a GStreamer pipeline of source, capsfilter, videoconvert and appsink in one of two modes.
 * After start, pull takes BGR frames from the sink at the caller's pace; after startStream, the
 * sink calls handOn on a streaming thread, which passes the frames to a FrameSink. Both modes go
 * through build, which tears the old pipeline down first and lets streamSink_ decide how the sink
 * is set up. startStream needs a successful start before it, because size, rate and format come
 * from there, and stopStream goes back to pulling. source_, filter_ and sink_ are borrowed from
 * pipeline_ and end with it.
 */
#include "sources/gstcapture.h"

#include <gst/app/gstappsink.h>
#include <gst/base/gstbasesrc.h>
#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

namespace nj::sources {

namespace {

// When a buffer's capture began, on the steady clock: its distance from the
// pipeline clock's now is its distance from the steady now. A frame that
// waited in the sink is thus timed by the device, not by when it was pulled.
// Without a usable clock time (a source that is not live), the pull time.
std::chrono::steady_clock::time_point capturedAt(GstAppSink* sink, GstBuffer* buffer) {
    const auto steadyNow = std::chrono::steady_clock::now();
    GstClock* clock = gst_element_get_clock(GST_ELEMENT(sink));
    if (!clock) return steadyNow;
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    std::int64_t ageNs = 0;
    if (GST_CLOCK_TIME_IS_VALID(pts)) {
        // A buffer's timestamp counts from the base time, so the sum is a reading of the pipeline
        // clock. With base time 5 s, timestamp 1.20 s and the clock at 6.25 s, the age is 50 ms
        // and the result is the steady now less 50 ms.
        const GstClockTime at = gst_element_get_base_time(GST_ELEMENT(sink)) + pts;
        ageNs =
            static_cast<std::int64_t>(gst_clock_get_time(clock)) - static_cast<std::int64_t>(at);
    }
    gst_object_unref(clock);
    // A frame from the future, or older than any sink holds, is not timed.
    if (ageNs < 0 || ageNs > 2'000'000'000) return steadyNow;
    return steadyNow - std::chrono::nanoseconds(ageNs);
}

// Negative waits become 0. Cast to the unsigned clock type as they are, they would turn into
// enormous timeouts.
constexpr GstClockTime msToClock(int ms) {
    return static_cast<GstClockTime>(std::max(ms, 0)) * GST_MSECOND;
}

// The element that produces the frames: the element itself, or the first
// source of a bin made from a description.
GstElement* producerOf(GstElement* element) {
    if (!GST_IS_BIN(element)) return element;
    GstIterator* it = gst_bin_iterate_sources(GST_BIN(element));
    GValue item = G_VALUE_INIT;
    GstElement* found = element;
    if (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        // The value holds its own reference and drops it on reset. The pointer returned is
        // therefore borrowed and stays good only as long as the bin keeps the element.
        found = GST_ELEMENT(g_value_get_object(&item));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

// Properties that belong to every element rather than to the device.
bool isDeviceProperty(const GParamSpec* param) {
    // owner_type is the class that declared the property. This leaves out what the GStreamer base
    // classes add, such as "name" or "num-buffers", and keeps what the device's own class
    // declares.
    const GType owner = param->owner_type;
    if (owner == GST_TYPE_OBJECT || owner == GST_TYPE_ELEMENT || owner == GST_TYPE_BASE_SRC ||
        owner == GST_TYPE_PUSH_SRC || owner == G_TYPE_OBJECT)
        return false;
    const GParamFlags needed = static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_WRITABLE);
    // Construct-only properties cannot be changed on an existing element, so they are no use as
    // controls.
    return (param->flags & needed) == needed && !(param->flags & G_PARAM_CONSTRUCT_ONLY);
}

// The order of this list is what control ids are made from: controls and setControl both call here
// and must get the same sequence for the same element.
std::vector<GParamSpec*> deviceProperties(GstElement* element) {
    guint count = 0;
    GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(element), &count);
    std::vector<GParamSpec*> kept;
    for (guint i = 0; i < count; ++i)
        if (isDeviceProperty(specs[i])) kept.push_back(specs[i]);
    // Frees just the array; the specs themselves belong to the element's class, so the kept
    // pointers stay usable.
    g_free(specs);
    return kept;
}

// Fills control from the property's spec (range, default) and its current value. False means the
// type has no matching control, and the caller then drops the half-filled record.
bool controlOf(GstElement* element, GParamSpec* param, DeviceControl& control) {
    control.name = g_param_spec_get_nick(param);
    GValue value = G_VALUE_INIT;
    g_value_init(&value, param->value_type);
    g_object_get_property(G_OBJECT(element), param->name, &value);
    bool ok = true;
    if (G_IS_PARAM_SPEC_BOOLEAN(param)) {
        control.type = ControlType::boolean;
        control.maximum = 1;
        control.defaultValue = G_PARAM_SPEC_BOOLEAN(param)->default_value;
        control.value = g_value_get_boolean(&value);
    } else if (G_IS_PARAM_SPEC_INT(param)) {
        const GParamSpecInt* s = G_PARAM_SPEC_INT(param);
        control.minimum = s->minimum;
        control.maximum = s->maximum;
        control.defaultValue = s->default_value;
        control.value = g_value_get_int(&value);
    } else if (G_IS_PARAM_SPEC_UINT(param)) {
        const GParamSpecUInt* s = G_PARAM_SPEC_UINT(param);
        control.minimum = s->minimum;
        control.maximum = s->maximum;
        control.defaultValue = s->default_value;
        control.value = g_value_get_uint(&value);
    } else if (G_IS_PARAM_SPEC_ENUM(param)) {
        const GParamSpecEnum* s = G_PARAM_SPEC_ENUM(param);
        control.type = ControlType::menu;
        control.defaultValue = s->default_value;
        control.value = g_value_get_enum(&value);
        // Starts with the range inside out so that the first enum value sets both ends. Values 0,
        // 2 and 5 give a range of 0 to 5, although 1, 3 and 4 are not valid choices; menuItems
        // holds the real ones.
        control.minimum = std::numeric_limits<std::int64_t>::max();
        control.maximum = std::numeric_limits<std::int64_t>::min();
        for (guint i = 0; i < s->enum_class->n_values; ++i) {
            const GEnumValue& v = s->enum_class->values[i];
            control.menuItems.push_back({v.value, v.value_nick});
            control.minimum = std::min<std::int64_t>(control.minimum, v.value);
            control.maximum = std::max<std::int64_t>(control.maximum, v.value);
        }
    } else {
        ok = false;  // text, objects and wide numbers are not offered
    }
    g_value_unset(&value);
    return ok;
}

// The device's element, or the bin a source description makes (its
// unlinked source pad made the bin's own "src"). A floating reference.
GstElement* makeSource(const WdmDevice& device, std::string& error) {
    GstElement* source = nullptr;
    // A device found by GStreamer makes its own element; otherwise the text description is parsed
    // into a bin. TRUE asks for the ghost pad "src", which deviceCaps looks up by name.
    if (device.device) {
        source = gst_device_create_element(static_cast<GstDevice*>(device.device.get()), nullptr);
    } else {
        GError* parseError = nullptr;
        source = gst_parse_bin_from_description(device.description.c_str(), TRUE, &parseError);
        if (parseError) {
            error = parseError->message;
            g_error_free(parseError);
        }
    }
    if (!source && error.empty()) error = "the device gave no source element";
    return source;
}

// Takes over the caller's reference and releases it, which suits the calls that feed it: they
// return caps the caller owns. Null gives empty text, as for a pad that has not negotiated yet.
std::string capsText(GstCaps* caps) {
    if (!caps) return {};
    gchar* text = gst_caps_to_string(caps);
    std::string result = text ? text : "";
    g_free(text);
    gst_caps_unref(caps);
    return result;
}

}  // namespace

std::string GstCapture::deviceCaps(const WdmDevice& device) {
    if (!initGstreamer()) return {};
    // A device object knows its caps without being opened; the described source below has to be
    // made and opened to be asked.
    if (device.device)
        return capsText(gst_device_get_caps(static_cast<GstDevice*>(device.device.get())));
    std::string error;
    GstElement* source = makeSource(device, error);
    if (!source) return {};
    // This element never joins a bin that would own it, so the floating reference is claimed here
    // and given back at the end.
    gst_object_ref_sink(source);
    // A device is opened in the ready state and then says what it really has.
    gst_element_set_state(source, GST_STATE_READY);
    std::string caps;
    if (GstPad* pad = gst_element_get_static_pad(source, "src")) {
        caps = capsText(gst_pad_query_caps(pad, nullptr));
        gst_object_unref(pad);
    }
    // An element must be back in the null state before its last reference goes; this also closes
    // the device again.
    gst_element_set_state(source, GST_STATE_NULL);
    gst_object_unref(source);
    return caps;
}

// Makes and starts the pipeline for both modes. An empty format leaves the device free to choose;
// sinkCaps is what videoconvert must deliver. True means that the state change was accepted, not
// that a frame has come: start waits for one itself.
bool GstCapture::build(const WdmDevice& device, const StreamFormat& format, const char* sinkCaps) {
    // The old pipeline has to let go of the device before a new source opens it. teardown rather
    // than stop, because stop would clear the streamSink_ that startStream has just set.
    teardown();
    error_.clear();
    if (!initGstreamer()) {
        error_ = "GStreamer could not be started";
        return false;
    }
    GstElement* source = makeSource(device, error_);
    if (!source) return false;
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    pipeline_ = gst_pipeline_new("capture");
    if (!filter || !convert || !sink) {
        // Nothing has been added to the pipeline yet, so it would not free these elements.
        // Claiming the floating reference and dropping it destroys each one that was made; stop
        // then releases the empty pipeline.
        for (GstElement* e : {source, filter, convert, sink})
            if (e) gst_object_unref(gst_object_ref_sink(e));
        error_ = "capsfilter, videoconvert or appsink is missing";
        stop();
        return false;
    }
    if (!format.empty()) {
        GstCaps* wanted = gst_caps_from_string(format.caps().c_str());
        // The property keeps its own reference to the caps, so the local one is dropped next. Text
        // that does not parse gives null, hence the check.
        g_object_set(filter, "caps", wanted, nullptr);
        if (wanted) gst_caps_unref(wanted);
    }
    // From here the pipeline owns the four elements, and the failure paths below need only stop.
    gst_bin_add_many(GST_BIN(pipeline_), source, filter, convert, sink, nullptr);
    GstCaps* wantedOut = gst_caps_from_string(sinkCaps);
    gst_app_sink_set_caps(GST_APP_SINK(sink), wantedOut);
    if (wantedOut) gst_caps_unref(wantedOut);
    // A few of the newest frames are kept; older ones are dropped, never queued up.
    gst_app_sink_set_max_buffers(GST_APP_SINK(sink), 4);
    gst_app_sink_set_drop(GST_APP_SINK(sink), TRUE);
    // Without this the sink would hold each frame until its presentation time on the clock;
    // capture wants it on arrival.
    g_object_set(sink, "sync", FALSE, nullptr);
    if (!gst_element_link_many(source, filter, convert, sink, nullptr)) {
        error_ = format.empty() ? "the device's video cannot be converted"
                                : "the device cannot give " + format.sizeLabel() + " " +
                                      format.pixelFormat + " at " + format.rateLabel();
        stop();
        return false;
    }
    // For a described source this is the element inside the bin, since the bin itself does not
    // carry the device's properties that controls reads.
    source_ = producerOf(source);
    filter_ = filter;
    sink_ = sink;
    // Has to be done before the pipeline plays, or the first frames would go into the pull queue
    // instead of to the callback.
    if (streamSink_) {
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink* s, gpointer self) {
            return static_cast<GstFlowReturn>(onSample(s, self));
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
        // Every frame goes to the recorder, which drops and counts what it cannot keep.
        gst_app_sink_set_max_buffers(GST_APP_SINK(sink), 0);
        gst_app_sink_set_drop(GST_APP_SINK(sink), FALSE);
    }
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // Called for its side effect: it moves the bus message into error_. It must come before
        // stop, which destroys the bus along with the pipeline.
        failed();
        if (error_.empty()) error_ = "the device did not start";
        stop();
        return false;
    }
    return true;
}

// Starts pulling mode and waits up to timeoutMs for a first frame, which proves that the device
// delivers and shows the negotiated size. That frame is then discarded. On failure the pipeline is
// gone and error_ says why.
bool GstCapture::start(const WdmDevice& device, const StreamFormat& format, int timeoutMs) {
    if (!build(device, format, "video/x-raw,format=BGR")) return false;
    GstSample* first = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), msToClock(timeoutMs));
    if (!first) {
        failed();
        if (error_.empty()) error_ = "no frame came from the device";
        stop();
        return false;
    }
    GstVideoInfo info;
    const bool known = gst_video_info_from_caps(&info, gst_sample_get_caps(first));
    gst_sample_unref(first);
    if (!known || GST_VIDEO_INFO_WIDTH(&info) <= 0 || GST_VIDEO_INFO_HEIGHT(&info) <= 0) {
        error_ = "Unable to find the format of the grabber";
        stop();
        return false;
    }
    width_ = GST_VIDEO_INFO_WIDTH(&info);
    height_ = GST_VIDEO_INFO_HEIGHT(&info);
    // 30000/1001 gives about 29.97. A stream of variable rate states 0/1 and ends up as 0.0,
    // meaning unknown.
    frameRate_ =
        GST_VIDEO_INFO_FPS_D(&info) > 0 && GST_VIDEO_INFO_FPS_N(&info) > 0
            ? static_cast<double>(GST_VIDEO_INFO_FPS_N(&info)) / GST_VIDEO_INFO_FPS_D(&info)
            : 0.0;
    // The filter's output comes before videoconvert, so its caps show the device's own format,
    // while the sample above was already converted to BGR. streamLayout relies on this to tell
    // grey cameras from colour ones.
    if (GstPad* pad = gst_element_get_static_pad(filter_, "src")) {
        const std::vector<StreamFormat> given =
            streamFormatsOf(capsText(gst_pad_get_current_caps(pad)));
        if (!given.empty()) format_ = given.front();
        gst_object_unref(pad);
    }
    return true;
}

void GstCapture::stop() {
    // teardown comes first: until the null state is reached, the streaming thread may still be in
    // handOn, which uses streamSink_.
    teardown();
    streamSink_ = nullptr;
}

void GstCapture::teardown() {
    if (pipeline_) {
        // Waits for the streaming threads to finish, so no callback runs on this object once the
        // pointers below are cleared.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
    pipeline_ = nullptr;
    source_ = nullptr;
    filter_ = nullptr;
    sink_ = nullptr;
    // The size, rate and format described the old pipeline. start and startStream set them again,
    // so build must run before either assigns them.
    width_ = height_ = 0;
    frameRate_ = 0.0;
    format_ = {};
}

StreamLayout GstCapture::streamLayout() const {
    if (!running() || width_ <= 0 || height_ <= 0) return {};
    // Grey formats are recorded as they are; any other device format is recorded as 8-bit BGR. At
    // 640 x 480, GRAY16_LE makes frames of 614400 bytes and BGR frames of 921600.
    if (format_.pixelFormat == "GRAY16_LE") return {serMono, width_, height_, 16};
    if (format_.pixelFormat == "GRAY8") return {serMono, width_, height_, 8};
    return {serBgr, width_, height_, 8};
}

bool GstCapture::startStream(const WdmDevice& device, FrameSink& sink) {
    // Needs the pulling pipeline running, since the layout is taken from what it negotiated.
    if (streaming() || !running()) return false;
    const StreamLayout layout = streamLayout();
    if (layout.width <= 0) return false;
    const char* name = layout.colourId == serBgr ? "BGR"
                       : layout.pixelDepth > 8   ? "GRAY16_LE"
                                                 : "GRAY8";
    // Size is pinned as well as format: videoconvert changes the pixel format but does not scale,
    // so linking or negotiation fails if the device offers another size.
    const std::string caps = std::string("video/x-raw,format=") + name +
                             ",width=" + std::to_string(layout.width) +
                             ",height=" + std::to_string(layout.height);
    // Copied out before build, whose teardown resets these members.
    const StreamFormat played = format_;
    const int width = width_, height = height_;
    const double rate = frameRate_;
    // Layout, counter and sink are set before build because handOn may run on the streaming thread
    // as soon as the pipeline plays, even before build returns.
    streamLayout_ = layout;
    streamSequence_ = 0;
    streamSink_ = &sink;
    playedFormat_ = played;
    // On failure the pulling pipeline is gone too, as build tore it down first; the caller has to
    // call start again for frames.
    if (!build(device, played, caps.c_str())) {
        streamSink_ = nullptr;
        return false;
    }
    // The device gives what it gave before: the same size, rate and format.
    width_ = width;
    height_ = height;
    frameRate_ = rate;
    format_ = played;
    return true;
}

bool GstCapture::stopStream(const WdmDevice& device, int timeoutMs) {
    if (!streaming()) return running();
    // In the null state the streaming thread has left the sink for good.
    stop();
    // Only after stop may this buffer be freed, since handOn writes it on the streaming thread.
    packed_.clear();
    packed_.shrink_to_fit();
    // stop has cleared streamSink_, so build sets the sink up for pulling again. playedFormat_
    // survives teardown, unlike format_. The result tells whether frames are coming again.
    return start(device, playedFormat_, timeoutMs);
}

// Plain function for the C callback; self is the GstCapture given at registration. It returns OK
// even when handOn skips a frame, so one bad frame does not end the stream.
int GstCapture::onSample(GstAppSink* sink, void* self) {
    static_cast<GstCapture*>(self)->handOn(sink);
    return GST_FLOW_OK;
}

// Runs on the streaming thread for each new sample. It reads streamLayout_ and streamSink_ without
// a lock, which works because they change only while no streaming pipeline plays.
void GstCapture::handOn(GstAppSink* sink) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return;
    const std::int64_t utcNowUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    // The buffer's time is when its capture began on the pipeline's clock:
    // its distance from that clock's now is its distance from UTC now.
    std::int64_t utcUs = utcNowUs;
    if (GstClock* clock = gst_element_get_clock(GST_ELEMENT(sink))) {
        const GstClockTime pts = GST_BUFFER_PTS(buffer);
        if (GST_CLOCK_TIME_IS_VALID(pts)) {
            const GstClockTime at = gst_element_get_base_time(GST_ELEMENT(sink)) + pts;
            const GstClockTime now = gst_clock_get_time(clock);
            // Nanoseconds to microseconds: a frame whose capture began 40,000,000 ns ago is
            // stamped 40,000 µs before now.
            utcUs -= (static_cast<std::int64_t>(now) - static_cast<std::int64_t>(at)) / 1000;
        }
        gst_object_unref(clock);
    }
    GstVideoInfo info;
    GstVideoFrame frame;
    // Mapping is the last condition, so the frame is unmapped below exactly when it was mapped.
    // Samples of another size are skipped, as the sink expects frameBytes() each time.
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
        GST_VIDEO_INFO_WIDTH(&info) == streamLayout_.width &&
        GST_VIDEO_INFO_HEIGHT(&info) == streamLayout_.height &&
        gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
        const std::size_t bytes = streamLayout_.frameBytes();
        const std::size_t row = bytes / static_cast<std::size_t>(streamLayout_.height);
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        const auto* data = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const std::uint8_t* whole = data;
        // GStreamer usually pads rows to a multiple of 4 bytes. A BGR row 638 pixels wide has 1914
        // bytes but a step of 1916, so the rows are packed together; at 640 pixels both are 1920
        // and the data is passed on without a copy.
        if (static_cast<std::size_t>(stride) != row) {
            packed_.resize(bytes);
            for (int y = 0; y < streamLayout_.height; ++y)
                std::memcpy(packed_.data() + row * static_cast<std::size_t>(y),
                            data + static_cast<std::ptrdiff_t>(y) * stride, row);
            whole = packed_.data();
        }
        StreamFrame f;
        f.data = whole;
        f.bytes = bytes;
        f.utcTicks = serTicksFromUnixMicros(utcUs);
        // Counts the frames handed on, from 0; a skipped sample takes no number.
        f.sequence = streamSequence_++;
        // The data points into the mapped buffer or into packed_, which the next frame overwrites,
        // so it holds only during this call.
        streamSink_->onFrame(f);
        gst_video_frame_unmap(&frame);
    }
    gst_sample_unref(sample);
}

void GstCapture::drain() {
    if (!sink_) return;
    // A timeout of 0 takes what is queued and never waits; the loop ends at the first empty
    // answer.
    while (GstSample* old = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 0))
        gst_sample_unref(old);
}

bool GstCapture::pull(VideoFrame& into, int timeoutMs) {
    if (!sink_) return false;
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), msToClock(timeoutMs));
    if (!sample) return false;
    // Measured before the pixels are copied, though the age calculation would give the same time
    // later; only a frame without a usable clock time is dated by this moment.
    into.capturedAt = capturedAt(GST_APP_SINK(sink_), gst_sample_get_buffer(sample));
    GstVideoInfo info;
    GstVideoFrame frame;
    bool ok = gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
              GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_BGR &&
              gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ);
    if (ok) {
        const int w = GST_VIDEO_INFO_WIDTH(&info);
        const int h = GST_VIDEO_INFO_HEIGHT(&info);
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        const auto* data = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const std::size_t row = static_cast<std::size_t>(w) * 3;
        into.width = w;
        into.height = h;
        into.bitsPerPixel = 24;
        into.pixels.resize(row * static_cast<std::size_t>(h));
        // Copies row by row to leave out the padding at the row ends, so into.pixels is tightly
        // packed, top row first.
        for (int y = 0; y < h; ++y)
            std::memcpy(into.pixels.data() + row * static_cast<std::size_t>(y),
                        data + static_cast<std::ptrdiff_t>(y) * stride, row);
        // Moves on only for a frame really delivered, so a caller can tell a new frame from a
        // failed pull.
        ++into.sequence;
        gst_video_frame_unmap(&frame);
    }
    gst_sample_unref(sample);
    return ok;
}

bool GstCapture::failed() {
    // Without a pipeline there is no bus to ask, so the answer is whether the last attempt left an
    // error.
    if (!pipeline_) return !error_.empty();
    GstBus* bus = gst_element_get_bus(pipeline_);
    const auto kinds = static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS);
    // Takes every waiting error and end-of-stream message off the bus without blocking. The first
    // one sets error_ and later ones are dropped, since they are often just consequences. The text
    // stays until the next build, so a failure keeps being reported.
    while (GstMessage* message = gst_bus_pop_filtered(bus, kinds)) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* e = nullptr;
            gst_message_parse_error(message, &e, nullptr);
            if (error_.empty()) error_ = e ? e->message : "stream error";
            if (e) g_error_free(e);
        } else if (error_.empty()) {
            error_ = "the stream ended";
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    return !error_.empty();
}

std::vector<DeviceControl> GstCapture::controls() const {
    std::vector<DeviceControl> controls;
    if (!source_) return controls;
    const std::vector<GParamSpec*> specs = deviceProperties(source_);
    for (std::size_t i = 0; i < specs.size(); ++i) {
        DeviceControl control;
        // The id is the place in the unfiltered property list plus one, not in the result. If the
        // third of four properties is text, the ids are 1, 2 and 4, and setControl still finds the
        // right one.
        control.id = static_cast<std::uint32_t>(i + 1);
        if (controlOf(source_, specs[i], control)) controls.push_back(std::move(control));
    }
    return controls;
}

bool GstCapture::setControl(std::uint32_t id, std::int64_t value) {
    if (!source_ || id == 0) return false;
    const std::vector<GParamSpec*> specs = deviceProperties(source_);
    // Ids start at 1, so the last valid one equals the list's size.
    if (id > specs.size()) return false;
    GParamSpec* param = specs[id - 1];
    GValue v = G_VALUE_INIT;
    g_value_init(&v, param->value_type);
    if (G_IS_PARAM_SPEC_BOOLEAN(param))
        g_value_set_boolean(&v, value != 0);
    else if (G_IS_PARAM_SPEC_INT(param))
        g_value_set_int(&v, static_cast<gint>(value));
    else if (G_IS_PARAM_SPEC_UINT(param))
        g_value_set_uint(&v, static_cast<guint>(value));
    else if (G_IS_PARAM_SPEC_ENUM(param))
        g_value_set_enum(&v, static_cast<gint>(value));
    else {
        g_value_unset(&v);
        return false;
    }
    // Out-of-range values are refused by the property itself.
    const bool ok = !g_param_value_validate(param, &v);
    // g_param_value_validate returns true when it had to alter the value, so ok means that it
    // fitted as given. A value it would have clamped is refused and the property keeps its
    // setting.
    if (ok) g_object_set_property(G_OBJECT(source_), param->name, &v);
    g_value_unset(&v);
    return ok;
}

}  // namespace nj::sources
