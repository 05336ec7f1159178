#pragma once
// The built-in sky simulator as a VfW-kind capture device, so that every
// capture path runs without a camera.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/exposurecamera.h"
#include "host/clipboard.h"
#include "host/clocks.h"
#include "sources/avirecorder.h"
#include "sources/framesource.h"
#include "sources/liveframes.h"
#include "sources/planetsimulator.h"
#include "sources/simulatedsky.h"
#include "sources/skysimulator.h"

namespace nj::sources {

class SimulatorSource : public FrameSource,
                        public common::ExposureCamera,
                        public SimulatedSky,
                        private LiveFrames {
  public:
    // Elapsed sky time counts from construction, on the given clock.
    SimulatorSource(host::Clocks& clocks, host::Clipboard& clipboard,
                    const SkyParameters& parameters = {});

    common::SourceKind kind() const override { return common::SourceKind::vfw; }
    std::string name() const override { return "Sky simulator"; }

    // Indices 0..4 as for any VfW driver; others are refused.
    bool connect(int index) override;
    void disconnect() override;
    bool isConnected() const override { return connected_; }
    SourceCapabilities capabilities() const override;
    FrameSize frameSize() const override;

    // False when not connected.
    bool grab() override;
    // Both false until a frame has been grabbed since connecting.
    bool copyFrameToClipboard() override;
    bool saveFrameToFile(const std::string& path) override;
    // Uncompressed 24-bit frames at the rate asked for, or at
    // recordingFrameRate(); each rendered when the clock reaches its time,
    // with the exposure the simulator has then.
    bool startRecording(const RecordingRequest& request) override;
    bool continueRecording() override;
    bool finishRecording() override;
    bool recording() const override { return recorder_.isOpen(); }
    // One frame per exposure, at most 30 frames a second.
    double recordingFrameRate() const;

    // The planetary mode: a banded disc at its own frame rate and size,
    // streamed to the video recorder; frames grabbed show the same planet.
    void setPlanet(const PlanetParameters& parameters) override;
    const PlanetParameters& planet() const { return planet_.parameters(); }
    FrameStream* frameStream() override;
    LiveFrames* liveFrames() override { return this; }
    common::ExposureCamera* exposureCamera() override { return this; }
    SimulatedSky* simulatedSky() override { return this; }

    void setLiveVideo(LiveVideoMode mode) override {
        liveVideo_ = connected_ ? mode : LiveVideoMode::none;
        lastLiveMs_.reset();
    }
    void setPreviewInterval(int intervalMs) override { previewIntervalMs_ = intervalMs; }
    LiveVideoMode liveVideo() const override { return liveVideo_; }
    int previewIntervalMs() const override { return previewIntervalMs_; }
    // For the shell's live-video timer: a new frame of the sky when one is
    // due (preview: once per preview interval, overlay: every video frame),
    // nullptr otherwise. Valid until the next call.
    const SkyFrame* latestFrame();
    // How often the shell should ask; 0 while live video is off.
    int liveFrameIntervalMs() const override;
    // The last frame latestFrame handed out; empty before the first.
    const SkyFrame& liveFrame() const { return live_; }
    // While live video runs the sky as it is now, otherwise the last frame
    // grabbed; nothing before the first.
    LivePicture livePicture() override;

    bool showSourceDialog() override { return false; }
    bool showFormatDialog() override { return false; }
    bool showDisplayDialog() override { return false; }
    bool showCompressionDialog() override { return false; }

    // Sizes below 1 pixel are refused; a size above maxFramePixels is
    // accepted so that the engine's own size check can be exercised.
    bool setFrameSize(int width, int height);
    void setDrift(double xPixelsPerMinute, double yPixelsPerMinute);
    void setColour(bool colour);

    // Exposure, gain and guide offset are set on the simulator itself.
    SkySimulator& simulator() { return sky_; }
    common::ExposureCamera& camera() override { return *this; }
    void setPointingHook(PointingHook hook) override { sky_.setPointingHook(std::move(hook)); }
    double exposureSeconds() const override { return sky_.exposureSeconds(); }
    void setExposureSeconds(double seconds) override { sky_.setExposureSeconds(seconds); }
    const SkySimulator& simulator() const { return sky_; }
    double elapsedSeconds() const override;
    // The frame of the last grab; empty before the first.
    const SkyFrame& lastFrame() const { return frame_; }

  private:
    host::Clocks& clocks_;
    host::Clipboard& clipboard_;
    SkySimulator sky_;
    std::int64_t startMs_;
    bool connected_ = false;
    int deviceIndex_ = 0;
    bool haveFrame_ = false;
    SkyFrame frame_;
    LiveVideoMode liveVideo_ = LiveVideoMode::none;
    int previewIntervalMs_ = 250;
    SkyFrame live_;
    std::optional<std::int64_t> lastLiveMs_;

    void renderAt(SkyFrame& frame, double seconds);
    PlanetStream planet_{PlanetParameters{}};
    std::unique_ptr<PlanetRenderer> planetRenderer_;
    std::vector<std::uint8_t> planetRaw_;

    AviRecorder recorder_;
    double recordingStartSeconds_ = 0.0;
    double recordingRate_ = 0.0;
    std::int64_t recordingFrames_ = 0;  // what the rate gives in the time limit
    SkyFrame recorded_;
};

}  // namespace nj::sources
