#pragma once
// The exposure a driver asked for with StartExposure, from the request to
// its saved image: whether the image is ready, which file holds it, what
// was really exposed, and the camera state a driver reports meanwhile.
// Only the capture started by that request can make its image ready.
#include <cstdint>
#include <optional>
#include <string>

namespace nj::remote {

// The camera states of the Alpaca camera interface.
enum class ExposureState : std::int32_t { idle = 0, exposing = 2, reading = 3, error = 5 };

class BridgeExposure {
  public:
    enum class Phase {
        none,     // no exposure asked for yet, or the last one was aborted
        posted,   // the start is queued
        running,  // the capture started by the request runs
        saved,    // its image is saved: ready
        failed,   // the capture ended without an image
    };

    // A request was accepted at clockMs (the host's process clock).
    void begin(std::int64_t clockMs, std::int32_t durationMs);
    // The queued start ran; started says whether it began a capture.
    void startRan(bool started);
    // The capture saved an image; the first of the running exposure is its
    // image. exposureSeconds and startUnixMs are those the file records.
    // A colour set is named by its "(red)" file.
    void imageSaved(const std::string& path, double exposureSeconds, std::int64_t startUnixMs,
                    bool colourSet = false);
    // The capture ended: an exposure still waiting for its image failed.
    void captureEnded();
    // AbortExposure: the image under way is not handed out.
    void abort();

    Phase phase() const { return phase_; }
    bool inProgress() const { return phase_ == Phase::posted || phase_ == Phase::running; }
    bool ready() const { return phase_ == Phase::saved; }
    ExposureState state(std::int64_t clockMs) const;
    // 0..100 while in progress and once ready; none otherwise.
    std::optional<std::int32_t> percentCompleted(std::int64_t clockMs) const;
    // The saved image of the exposure; empty until it is ready.
    const std::string& imagePath() const { return imagePath_; }
    bool colourSet() const { return colourSet_; }
    // The last exposure really made; none before the first.
    std::optional<std::int32_t> lastDurationMs() const;
    // Its start as ISO 8601 UTC ("2027-01-02T03:04:05.678"); empty before the first.
    std::string lastStartTime() const;

  private:
    Phase phase_ = Phase::none;
    bool aborted_ = false;
    std::int64_t beganMs_ = 0;
    std::int32_t durationMs_ = 0;
    std::string imagePath_;
    bool colourSet_ = false;
    std::optional<double> madeSeconds_;
    std::int64_t madeStartUnixMs_ = 0;
};

}  // namespace nj::remote
