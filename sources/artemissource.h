#pragma once
// The cooled 16-bit camera as a frame source: each grab is one timed
// exposure whose image is read out straight into planeRed.
#include <cstdint>
#include <functional>
#include <string>

#include "host/host.h"
#include "imagefiles/workingimage.h"
#include "sources/artemislibrary.h"
#include "sources/stillsource.h"

namespace nj::sources {

// What a grab needs from the capture under way, and which camera to use.
struct ArtemisCapture {
    std::function<int()> exposureMs;
    std::function<bool()> abortRequested;
    std::function<int()> imageNumber;  // 1-based, of totalImages
    std::function<int()> totalImages;
    std::string server = {};  // "host:port"; empty: the library's default
    std::string device = {};  // empty: the first camera of the server
    // Counts the Escape presses of the window: one during a connect cancels it.
    std::function<std::uint64_t()> escapeCount = {};
    // Ends the capture under way after this frame (an image that does not fit).
    std::function<void()> stopCapture = {};
};

class ArtemisSource : public StillSource {
  public:
    // How long the readout may take after the exposure, by default, before
    // the camera counts as gone.
    static constexpr int defaultReadoutLimitMs = 60000;
    static constexpr int readoutPollMs = 10;
    // How long a connect may take before it is given up.
    static constexpr int defaultConnectLimitMs = 15000;

    ArtemisSource(host::Host& host, imagefiles::WorkingImage& image, std::string library,
                  ArtemisCapture capture);
    ~ArtemisSource() override { disconnect(); }

    common::SourceKind kind() const override { return common::SourceKind::artemis; }
    std::string name() const override { return "Artemis"; }

    // Loads the library and connects the camera; false when the library, an
    // entry point or the camera is missing. The window goes on meanwhile;
    // Escape or the connect limit gives up.
    bool connect(int index) override;
    // Disconnects the camera and unloads the library.
    void disconnect() override;
    bool isConnected() const override { return connected_; }
    SourceCapabilities capabilities() const override { return {}; }
    // The size of the next image: the camera's frame and binning now, or
    // with a library that cannot tell, the sensor size found at connect.
    FrameSize frameSize() const override;

    // One exposure of exposureMs; the window stays alive and the title counts
    // down. A stop key, during the exposure or the readout, stops the
    // exposure on the camera: no image, but the camera is not lost. False
    // then, or when the camera is gone or gives no image in time (planeRed
    // untouched).
    bool grab() override;
    std::optional<double> exposureMadeSeconds() const override { return exposureMadeSeconds_; }
    bool deviceLost() const override { return lost_; }
    // The camera's controls (gain, offset, binning, frame, cooler) in the
    // controls dialog, each applied as it changes; false without any.
    bool showSourceDialog() override;
    bool copyFrameToClipboard() override { return false; }
    bool saveFrameToFile(const std::string&) override { return false; }

    void setReadoutLimit(int ms) { readoutLimitMs_ = ms; }
    void setConnectLimit(int ms) { connectLimitMs_ = ms; }
    // Whether the camera still answers (false soon after its server went).
    bool cameraAnswers() { return connected_ && library_.isConnected() != 0; }

  private:
    bool connectCamera();
    // False when the camera went away during the exposure.
    bool waitExposure(int ms);
    bool readImage();
    enum class Readout { ready, aborted, failed };
    Readout waitReadout();

    host::Host& host_;
    imagefiles::WorkingImage& image_;
    std::string libraryName_;
    ArtemisCapture capture_;
    mutable ArtemisLibrary library_;  // asked for the frame size by frameSize()
    bool connected_ = false;
    bool lost_ = false;
    int width_ = 0;
    int height_ = 0;
    int readoutLimitMs_ = defaultReadoutLimitMs;
    int connectLimitMs_ = defaultConnectLimitMs;
    std::optional<double> exposureMadeSeconds_;
};

}  // namespace nj::sources
