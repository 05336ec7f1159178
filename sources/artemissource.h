#pragma once
// The cooled 16-bit camera as a frame source: each grab is one timed
// exposure whose image is read out straight into planeRed.
#include <functional>
#include <string>

#include "host/host.h"
#include "imagefiles/workingimage.h"
#include "sources/artemislibrary.h"
#include "sources/stillsource.h"

namespace nj::sources {

// What a grab needs from the capture under way.
struct ArtemisCapture {
    std::function<int()> exposureMs;
    std::function<bool()> abortRequested;
    std::function<int()> imageNumber;  // 1-based, of totalImages
    std::function<int()> totalImages;
};

class ArtemisSource : public StillSource {
  public:
    // How long the readout may take after the exposure, by default, before
    // the camera counts as gone.
    static constexpr int defaultReadoutLimitMs = 60000;
    static constexpr int readoutPollMs = 10;

    ArtemisSource(host::Host& host, imagefiles::WorkingImage& image, std::string library,
                  ArtemisCapture capture);
    ~ArtemisSource() override { disconnect(); }

    common::SourceKind kind() const override { return common::SourceKind::artemis; }
    std::string name() const override { return "Artemis"; }

    // Loads the library and connects the first camera; false when the
    // library, an entry point or the camera is missing.
    bool connect(int index) override;
    // Disconnects the camera and unloads the library.
    void disconnect() override;
    bool isConnected() const override { return connected_; }
    SourceCapabilities capabilities() const override { return {}; }
    FrameSize frameSize() const override { return {width_, height_}; }

    // One exposure of exposureMs; the window stays alive and the title counts
    // down. A stop key, during the exposure or the readout, stops the
    // exposure on the camera: no image, but the camera is not lost. False
    // then, or when the camera is gone or gives no image in time (planeRed
    // untouched).
    bool grab() override;
    std::optional<double> exposureMadeSeconds() const override { return exposureMadeSeconds_; }
    bool deviceLost() const override { return lost_; }
    bool copyFrameToClipboard() override { return false; }
    bool saveFrameToFile(const std::string&) override { return false; }

    void setReadoutLimit(int ms) { readoutLimitMs_ = ms; }

  private:
    void waitExposure(int ms);
    enum class Readout { ready, aborted, failed };
    Readout waitReadout();

    host::Host& host_;
    imagefiles::WorkingImage& image_;
    std::string libraryName_;
    ArtemisCapture capture_;
    ArtemisLibrary library_;
    bool connected_ = false;
    bool lost_ = false;
    int width_ = 0;
    int height_ = 0;
    int readoutLimitMs_ = defaultReadoutLimitMs;
    std::optional<double> exposureMadeSeconds_;
};

}  // namespace nj::sources
