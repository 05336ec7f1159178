#pragma once
// A V4L2 capture device as a VfW-kind frame source: mmap streaming, frames
// converted to 24-bit BGR (8-bit for grey cameras), the driver dialogs as
// records over the device's controls and formats.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/clipboard.h"
#include "host/clocks.h"
#include "host/prompts.h"
#include "sources/controlsdialog.h"
#include "sources/framesource.h"
#include "sources/liveframes.h"
#include "sources/v4l2device.h"
#include "sources/v4l2dialogs.h"
#include "sources/v4l2io.h"
#include "sources/v4l2pixels.h"

namespace nj::sources {

struct FormatRequest {
    std::uint32_t pixelFormat = 0;
    int width = 0;
    int height = 0;
    FrameInterval interval;  // invalid: keep the device's rate
};

// The format to stream: the device's current one when it is convertible and
// within maxFramePixels, else the largest convertible size within it (the
// driver's format order breaks ties), else the smallest convertible size
// (the caller then refuses the size). Nullopt when nothing is convertible.
std::optional<FormatRequest> chooseCaptureFormat(const std::vector<FormatChoice>& formats,
                                                 const std::optional<ActiveFormat>& current);

// What connecting says when the node would not open: the permission and its
// group, or another program holding it; empty for other failures.
std::string openFailureText(const std::string& path, int openError);

class V4l2Source : public FrameSource, private FrameStream, private LiveFrames {
  public:
    static constexpr int streamBuffers = 4;
    static constexpr int minimumGrabTimeoutMs = 2000;

    V4l2Source(V4l2Io& io, host::Prompts& prompts, host::Clocks& clocks, host::Clipboard& clipboard,
               std::string devicePath, std::string name);
    ~V4l2Source() override;

    common::SourceKind kind() const override { return common::SourceKind::vfw; }
    std::string name() const override { return name_; }
    const std::string& devicePath() const { return path_; }

    // Opens the node, checks that it captures video by streaming, settles
    // the format and starts streaming. index is the driver slot (0..4).
    bool connect(int index) override;
    void disconnect() override;
    bool isConnected() const override { return connected_; }
    SourceCapabilities capabilities() const override;
    FrameSize frameSize() const override;

    // Takes a frame exposed after the call, waiting up to the grab time-out.
    bool grab() override;
    bool deviceLost() const override;
    // Both false unless the last grab brought a frame.
    bool copyFrameToClipboard() override;
    bool saveFrameToFile(const std::string& path) override;
    // Records in the recording format at the rate asked for (the device is
    // set to it; frames are taken at that pace whatever the device delivers)
    // or at the device's own rate, for the time limit by the host clock.
    bool startRecording(const RecordingRequest& request) override;
    bool continueRecording() override;
    bool finishRecording() override;
    bool recording() const override { return recorder_.isOpen(); }

    // The frames as the driver fills its buffers, on a thread of the
    // source, for the video recorder: Y10/Y12/Y16 at their full depth, GREY
    // and the 8-bit Bayer mosaics as they come (the mosaic with its
    // pattern), other formats converted to BGR as grabs are. Not while an
    // AVI recording runs.
    FrameStream* frameStream() override;

    void setLiveVideo(LiveVideoMode mode) override;
    void setPreviewInterval(int intervalMs) override;
    LiveFrames* liveFrames() override { return this; }
    LiveVideoMode liveVideo() const override { return liveMode_; }
    int previewIntervalMs() const override { return previewIntervalMs_; }

    // For the shell's live-video timer: the newest frame when one is due
    // (preview: at most once per preview interval, overlay: every frame),
    // nullptr otherwise. The frame stays valid until the next call.
    const VideoFrame* latestFrame();
    // How often the shell should ask; 0 while live video is off.
    int liveFrameIntervalMs() const override;
    // The newest frame while live video runs; nothing when none is due.
    LivePicture livePicture() override;

    bool showSourceDialog() override;
    bool showFormatDialog() override;
    bool showDisplayDialog() override;
    bool showCompressionDialog() override;

    const VideoFrame& lastGrab() const { return grabbed_; }
    const ActiveFormat& activeFormat() const { return active_; }
    FrameInterval frameInterval() const { return interval_; }
    RecordingFormat recordingFormat() const { return recordingFormat_; }
    // Applies a format as the format dialog does (the stream is restarted).
    bool applyFormat(const FormatRequest& request);

  private:
    // How long the stream's thread waits for a buffer before it looks
    // whether it is asked to stop.
    static constexpr int streamWaitMs = 50;
    StreamLayout streamLayout() const override;
    bool startStream(FrameSink& sink) override;
    void stopStream() override;
    bool streamLost() override { return streamLost_.load(); }
    bool streaming() const { return stream_.joinable(); }
    void streamLoop(FrameSink& sink, StreamLayout layout, std::int64_t utcMinusMonotonicUs);

    bool startFormat(const FormatRequest& request);
    // The newest frame exposed at or after sinceUs, waiting up to timeoutMs.
    bool takeFresh(std::int64_t sinceUs, int timeoutMs, VideoFrame& into);
    int grabTimeoutMs() const;
    int frameIntervalMs() const;
    std::int64_t frameIntervalUs() const;
    DeviceControlAccess controlAccess();

    host::Prompts& prompts_;
    host::Clocks& clocks_;
    host::Clipboard& clipboard_;
    std::string path_;
    std::string name_;
    V4l2Device device_;

    bool connected_ = false;
    int deviceIndex_ = 0;
    bool hasControls_ = false;
    ActiveFormat active_;
    FrameInterval interval_;
    VideoFrame grabbed_;
    VideoFrame live_;
    LiveVideoMode liveMode_ = LiveVideoMode::none;
    int previewIntervalMs_ = 250;
    std::optional<std::int64_t> lastLiveMs_;
    RecordingFormat recordingFormat_ = RecordingFormat::bgr24;

    AviRecorder recorder_;
    std::int64_t recordingEndMs_ = 0;      // host clock
    std::int64_t recordingMaxFrames_ = 0;  // what the rate gives in the time
    std::int64_t nextSlotUs_ = 0;
    std::int64_t recordingEndUs_ = 0;  // frames begun from then on are not taken          //
                                       // earliest exposure start of the next frame
    std::int64_t recordingPeriodUs_ = 0;
    std::int64_t lastRecordedMs_ = 0;  // host clock of the last frame taken

    // While it runs the stream's thread alone uses device_.
    std::thread stream_;
    std::atomic<bool> stopStream_{false};
    // The stream's thread met the device gone and has ended.
    std::atomic<bool> streamLost_{false};
};

}  // namespace nj::sources
