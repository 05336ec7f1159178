#pragma once
// The sky simulator's planetary mode: a bright banded disc that the seeing
// moves and blurs from frame to frame, streamed at a set frame rate and
// size, so that video recording, sharpness selection and stacking can be
// tried without a camera.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "sources/framestream.h"

namespace nj::sources {

struct PlanetParameters {
    bool enabled = false;  // the simulator shows a planet instead of stars
    int width = 640;
    int height = 480;
    double frameRateHz = 300;
    int pixelDepth = 8;               // 8, or up to 16 stored in two bytes
    double discRadiusFraction = 0.3;  // of the frame's smaller side
    double jitterPixels = 1.5;        // rms shift from frame to frame
    std::uint64_t seed = 20270102;
};

// Renders frames of the planet; frame n depends only on the parameters and n.
class PlanetRenderer {
  public:
    explicit PlanetRenderer(const PlanetParameters& parameters);
    StreamLayout layout() const;
    // Frame n in the stream's layout (frameBytes() bytes).
    void render(std::uint64_t n, std::uint8_t* out) const;
    // How much the seeing blurred frame n: 0 sharp .. 256 fully blurred.
    int blurOf(std::uint64_t n) const;

  private:
    PlanetParameters p_;
    int margin_ = 0;
    int stride_ = 0;                              // of the templates, width + 2 margin
    std::vector<std::uint16_t> sharp_, blurred_;  // 16-bit scale
    std::vector<std::uint16_t> noise_;
};

// The planet as a frame stream: a thread renders one frame per frame
// interval of the system's steady clock and stamps it with the UTC time.
class PlanetStream : public FrameStream {
  public:
    explicit PlanetStream(const PlanetParameters& parameters) : parameters_(parameters) {}
    ~PlanetStream() override { stopStream(); }
    void setParameters(const PlanetParameters& parameters);
    const PlanetParameters& parameters() const { return parameters_; }

    StreamLayout streamLayout() const override;
    bool startStream(FrameSink& sink) override;
    void stopStream() override;
    bool streaming() const { return thread_.joinable(); }

  private:
    PlanetParameters parameters_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace nj::sources
