#pragma once
// A running GStreamer capture pipeline: the device's source, a converter to
// 24-bit BGR and an application sink that keeps the newest frames.
#include <cstdint>
#include <string>
#include <vector>

#include "sources/devicecontrols.h"
#include "sources/framestream.h"
#include "sources/gststreamformats.h"
#include "sources/v4l2pixels.h"
#include "sources/wdmdevices.h"

typedef struct _GstElement GstElement;
typedef struct _GstAppSink GstAppSink;

namespace nj::sources {

class GstCapture {
  public:
    GstCapture() = default;
    ~GstCapture() { stop(); }
    GstCapture(const GstCapture&) = delete;
    GstCapture& operator=(const GstCapture&) = delete;

    // Builds and plays the pipeline and waits up to timeoutMs for its first
    // frame, which settles the size. A format that is not empty is asked of
    // the device (a capsfilter after its source). False with the reason in
    // error().
    bool start(const WdmDevice& device, const StreamFormat& format, int timeoutMs);
    // Back to the null state: the device is free again, a stream is over.
    void stop();
    bool running() const { return pipeline_ != nullptr; }

    // Drops the frames that have come in so far.
    void drain();
    // The next frame to arrive within timeoutMs (0: only one already there).
    bool pull(VideoFrame& into, int timeoutMs);
    // An error or the end of the stream was posted: nothing more will come.
    bool failed();
    const std::string& error() const { return error_; }

    // The format the device gives now, before the conversion.
    const StreamFormat& format() const { return format_; }
    // What the device can give, in GStreamer's text form; empty when it
    // cannot be asked.
    static std::string deviceCaps(const WdmDevice& device);

    int width() const { return width_; }
    int height() const { return height_; }
    // Frames a second the device said it gives; 0 when it did not say.
    double frameRate() const { return frameRate_; }

    // The layout a stream of the running device would have: 16-bit grey
    // at full depth, 8-bit grey as it comes, anything else as BGR.
    StreamLayout streamLayout() const;
    // Plays the device again with the stream's layout, every frame handed
    // to sink on GStreamer's streaming thread as it arrives, with the time
    // its capture began in UTC. False with the reason in error().
    bool startStream(const WdmDevice& device, FrameSink& sink);
    // Returns once no more frames can reach the sink; the device plays
    // again as it did before (up to timeoutMs for its first frame).
    bool stopStream(const WdmDevice& device, int timeoutMs);
    bool streaming() const { return streamSink_ != nullptr; }

    // The settable properties of the source element as controls.
    std::vector<DeviceControl> controls() const;
    bool setControl(std::uint32_t id, std::int64_t value);

  private:
    void teardown();  // the pipeline to the null state and gone
    // Builds the pipeline with sinkCaps at its end and sets it playing.
    bool build(const WdmDevice& device, const StreamFormat& format, const char* sinkCaps);
    static int onSample(GstAppSink* sink, void* self);  // a GstFlowReturn
    void handOn(GstAppSink* sink);

    GstElement* pipeline_ = nullptr;
    GstElement* source_ = nullptr;  // inside the pipeline
    GstElement* filter_ = nullptr;  // inside the pipeline
    GstElement* sink_ = nullptr;    // inside the pipeline
    std::string error_;
    StreamFormat format_;
    int width_ = 0;
    int height_ = 0;
    double frameRate_ = 0.0;

    // While streaming: the format played before, the stream's layout, the
    // sink, and (on the streaming thread only) a frame's contiguous copy.
    StreamFormat playedFormat_;
    StreamLayout streamLayout_;
    FrameSink* streamSink_ = nullptr;
    std::vector<std::uint8_t> packed_;
    std::uint64_t streamSequence_ = 0;
};

}  // namespace nj::sources
