#pragma once
// A simulated night sky seen through a small camera: stars with seeing, sky
// background, read and shot noise, hot pixels, drift and a guide offset.
// Pure and deterministic: a frame depends only on the parameters, the guide
// offset, the elapsed time and the exposure.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace nj::sources {

class StarStamps;

// Rates are in ADU per second at gain 1; a frame's signal is rate x exposure x gain.
// The defaults are a dark country sky through a small telescope: a 10 s
// exposure shows a dark background with stars over seven magnitudes, of
// which only the brightest saturate the 8-bit frame.
struct SkyParameters {
    int width = 640;
    int height = 480;
    std::uint64_t seed = 20261215;
    int starCount = 80;                 // over the frame and a margin just outside it
    double skyRate = 2.0;               // per pixel
    double skyGradient = 0.15;          // relative brightening from the top row to the bottom row
    double brightestPeakRate = 1500.0;  // peak pixel of the brightest star at the mean seeing
    double magnitudeRange = 7.0;        // faintest star this many magnitudes below the brightest
    double darkCurrentRate = 0.5;       // per pixel, from the sensor itself
    double biasLevel = 6.0;             // ADU in every pixel whatever the exposure
    double readNoise = 1.5;             // ADU rms
    double shotNoise = 0.25;            // noise variance in ADU^2 per ADU of signal
    double seeingFwhm = 2.6;            // pixels, mean over frames
    double seeingVariation = 0.12;      // relative rms of the FWHM from frame to frame
    double jitterPixels = 0.5;          // rms shift of the whole field from frame to frame
    int hotPixelCount = 12;
    double hotPixelMinRate = 20.0;
    double hotPixelMaxRate = 120.0;
    double gain = 1.0;
    // A video-rate frame: only the brighter stars show in it.
    double exposureSeconds = 1.0 / 30.0;
    double driftXPerMinute = 0.0;  // positive: stars move right
    double driftYPerMinute = 0.0;  // positive: stars move down
    // The mount's periodic error: a sine along x on top of the steady drift.
    double periodicErrorPixels = 0.0;  // amplitude
    double periodicErrorPeriodSeconds = 480.0;
    bool colour = false;  // tinted stars; otherwise every pixel has B = G = R
};

// One rendered frame. Rows are stored TOP ROW FIRST (unlike a bitmap file),
// 3 bytes per pixel in the order blue, green, red, rows not padded.
struct SkyFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> topDownBgr;
};

struct SkyStar {
    // Position at elapsed time 0 without guide offset, in pixels from the top
    // left pixel's centre. Stars wrap round a field a little larger than the frame.
    double x = 0.0;
    double y = 0.0;
    double magnitude = 0.0;                       // below the brightest star of the field
    double peakRate = 0.0;                        // brightest pixel at the mean seeing
    double fluxRate = 0.0;                        // whole star
    std::array<float, 3> tint{1.0f, 1.0f, 1.0f};  // blue, green, red factors in colour mode
};

struct HotPixel {
    int x = 0;  // fixed on the sensor: drift and guiding do not move it
    int y = 0;
    double rate = 0.0;
};

struct SkyOffset {
    double x = 0.0;
    double y = 0.0;
};

// A star as a frame taken at some time shows it: where its centre lies (in
// pixels from the top left pixel's centre, before seeing jitter) and how
// bright it is.
struct VisibleStar {
    double x = 0.0;
    double y = 0.0;
    double magnitude = 0.0;  // below the brightest star of the field
    double peakRate = 0.0;   // ADU per second at gain 1, brightest pixel at the mean seeing
    double fluxRate = 0.0;   // ADU per second at gain 1, whole star
};

// An extra pointing error on top of the steady drift and the guide offset
// (periodic error, mount moves), in pixels at the given elapsed time.
using PointingHook = std::function<SkyOffset(double elapsedSeconds)>;

class SkySimulator {
  public:
    explicit SkySimulator(const SkyParameters& parameters = {});

    const SkyParameters& parameters() const { return params_; }

    // A new size makes a new star field and new hot pixels (same seed).
    // Sizes below 1 are refused.
    bool setFrameSize(int width, int height);
    void setDrift(double xPixelsPerMinute, double yPixelsPerMinute);
    void setPeriodicError(double amplitudePixels, double periodSeconds);
    void setColour(bool colour) { params_.colour = colour; }
    void setGain(double gain) { params_.gain = gain; }
    void setExposureSeconds(double seconds) { params_.exposureSeconds = seconds; }
    double exposureSeconds() const { return params_.exposureSeconds; }

    // Moves the whole star field, as a mount correction would (pixels, right and down).
    void nudge(double dx, double dy);
    SkyOffset guideOffset() const { return guide_; }

    const std::vector<SkyStar>& stars() const { return stars_; }
    const std::vector<HotPixel>& hotPixels() const { return hotPixels_; }
    // Where a star's centre lies at the given time, before seeing jitter.
    SkyOffset starPosition(const SkyStar& star, double elapsedSeconds) const;
    // The stars whose centres lie inside the frame at the given time,
    // brightest first.
    std::vector<VisibleStar> starsAt(double elapsedSeconds) const;

    // How far the pointing has moved the field at the given time: the
    // steady drift, the guide offset and the pointing hook together.
    SkyOffset pointingOffset(double elapsedSeconds) const;
    // Adds a pointing error of its own; an empty hook takes it away.
    void setPointingHook(PointingHook hook) { pointingHook_ = std::move(hook); }

    // A frame taken elapsedSeconds after the simulator started; positions do
    // not change during the exposure.
    SkyFrame render(double elapsedSeconds) const;
    SkyFrame render(double elapsedSeconds, double exposureSeconds) const;
    // The same, reusing the frame's buffer.
    void renderInto(SkyFrame& frame, double elapsedSeconds, double exposureSeconds) const;

  private:
    void makeField();
    double marginPixels() const;
    // Drift and the pointing hook; the guide offset comes on top.
    SkyOffset driftShift(double elapsedSeconds) const;
    // A star's wrapped position moved by shift and the guide offset.
    SkyOffset fieldPosition(const SkyStar& star, SkyOffset shift) const;
    // Shift: drift and seeing jitter of this frame.
    void addStars(std::vector<float>& signal, int planes, double scale, SkyOffset shift,
                  int seeingLevel) const;

    SkyParameters params_;
    std::shared_ptr<const StarStamps> stamps_;  // shared by copies
    std::vector<SkyStar> stars_;
    std::vector<HotPixel> hotPixels_;
    SkyOffset guide_;
    PointingHook pointingHook_;
};

}  // namespace nj::sources
