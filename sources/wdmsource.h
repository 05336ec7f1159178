#pragma once
// A GStreamer video device as a WDM-kind frame source: frames converted to
// 24-bit BGR, the brightest of a burst of frames for long exposures, the
// device's properties as its source dialog, recording into AVI files.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/clipboard.h"
#include "host/prompts.h"
#include "sources/avirecorder.h"
#include "sources/connectformat.h"
#include "sources/framesource.h"
#include "sources/gstcapture.h"
#include "sources/liveframes.h"
#include "sources/wdmdevices.h"

namespace nj::sources {

class WdmSource : public FrameSource,
                  private FrameStream,
                  private LiveFrames,
                  private ConnectFormat {
  public:
    static constexpr int connectTimeoutMs = 5000;
    static constexpr int minimumGrabTimeoutMs = 2000;
    // Frames of a burst are this far apart, as a slow device repeats its frame.
    static constexpr int burstSpacingMs = 10;

    WdmSource(host::Prompts& prompts, host::Clipboard& clipboard, WdmDevice device);
    ~WdmSource() override;

    common::SourceKind kind() const override { return common::SourceKind::wdm; }
    std::string name() const override { return device_.name; }

    // index is the device number 1..8. False with the reason in lastError().
    // Shows the stream-format page first when that was asked for.
    bool connect(int index) override;
    void disconnect() override;
    bool isConnected() const override { return capture_.running(); }
    const std::string& lastError() const override { return error_; }
    SourceCapabilities capabilities() const override;
    FrameSize frameSize() const override;

    bool grab() override { return grabBrightest(1); }
    // The first frame is one that arrives after the call; the rest are the
    // newest frame every burstSpacingMs. The first with the largest byte sum wins.
    bool grabBrightest(int count) override;
    bool deviceLost() const override;
    bool copyFrameToClipboard() override;
    // The brightest frame, its width cut to a multiple of 4 as the
    // scratch files of this kind have always been; with debug frames on,
    // every frame of the burst as well ("tempgrab00.bmp" ...).
    bool saveFrameToFile(const std::string& path) override;
    // Asked at every save (the setting can change between captures).
    void setDebugFrames(std::function<bool()> on) { debugFrames_ = std::move(on); }

    // Frames as they come, at the rate asked for (or the device's), for the
    // time limit on the steady clock: the device runs in real time.
    bool startRecording(const RecordingRequest& request) override;
    bool continueRecording() override;
    bool finishRecording() override;
    bool recording() const override { return recorder_.isOpen(); }

    // The device's frames as they come, for the video recorder: 16-bit grey
    // kept at full depth, 8-bit grey as it is, other formats as BGR. Not
    // while an AVI recording runs.
    FrameStream* frameStream() override;

    void setLiveVideo(LiveVideoMode mode) override;
    void setPreviewInterval(int intervalMs) override { previewIntervalMs_ = intervalMs; }
    LiveFrames* liveFrames() override { return this; }
    LiveVideoMode liveVideo() const override { return liveMode_; }
    int previewIntervalMs() const override { return previewIntervalMs_; }
    // The newest frame for the shell's live view; nullptr when none came.
    const VideoFrame* latestFrame();
    int liveFrameIntervalMs() const override;
    // The newest frame while live video runs; nothing before the first.
    LivePicture livePicture() override;

    ConnectFormat* connectFormat() override { return this; }
    // The format asked of the device at connect; empty: the device's choice.
    void setStreamFormat(StreamFormat format) override { format_ = std::move(format); }
    // While connected the format the device gives, else the one to ask for.
    StreamFormat streamFormat() const override;
    // The next connect lets the user choose the format first ("Video Format").
    void askStreamFormatAtConnect() override { askFormat_ = true; }

    // The device's properties through the generic controls dialog.
    bool showSourceDialog() override;
    bool showFormatDialog() override { return false; }
    bool showDisplayDialog() override { return false; }
    bool showCompressionDialog() override { return false; }

    const std::vector<VideoFrame>& burst() const { return burst_; }
    int brightestIndex() const { return brightest_; }

  private:
    using Clock = std::chrono::steady_clock;
    StreamLayout streamLayout() const override;
    bool startStream(FrameSink& sink) override;
    void stopStream() override;
    bool streamLost() override;
    int grabTimeoutMs() const;
    void chooseStreamFormat();

    host::Prompts& prompts_;
    host::Clipboard& clipboard_;
    WdmDevice device_;
    mutable GstCapture capture_;
    std::string error_;
    int deviceNumber_ = 0;
    StreamFormat format_;
    bool askFormat_ = false;
    std::function<bool()> debugFrames_;
    std::vector<VideoFrame> burst_;
    int brightest_ = -1;

    LiveVideoMode liveMode_ = LiveVideoMode::none;
    int previewIntervalMs_ = 250;
    VideoFrame live_;

    AviRecorder recorder_;
    Clock::time_point recordingEnd_;
    Clock::time_point nextSlot_;
    Clock::time_point lastFrameAt_;
    Clock::time_point firstWrittenAt_;
    Clock::time_point lastWrittenAt_;
    double recordRateHz_ = 0.0;  // the rate the header was opened with
    // How far the measured rate may lie from the header's before it replaces it:
    // wide enough that a loaded machine's jitter never rewrites a true rate.
    static constexpr double measuredRateTolerance = 0.2;
    Clock::duration period_{};
    std::int64_t maxFrames_ = 0;
};

// The name of burst frame n beside path: "tempgrab.bmp" gives "tempgrab07.bmp".
std::string burstFileName(const std::string& path, int n);

}  // namespace nj::sources
