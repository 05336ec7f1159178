/*
 * Follows one requested exposure through its phases: begin posts it, startRan makes it running or
 * failed, and only a running one that was not aborted can take an image. Apart from begin and
 * abort, an event that comes in the wrong phase changes nothing. The time and start of the last
 * image made are kept through begin, so they can still be asked for during the next exposure.
 */
#include "remote/bridgeexposure.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "common/textformat.h"

namespace nj::remote {

void BridgeExposure::begin(std::int64_t clockMs, std::int32_t durationMs) {
    phase_ = Phase::posted;
    aborted_ = false;
    beganMs_ = clockMs;
    durationMs_ = durationMs;
    imagePath_.clear();
    colourSet_ = false;
}

void BridgeExposure::startRan(bool started) {
    if (phase_ != Phase::posted) return;
    phase_ = started ? Phase::running : Phase::failed;
}

void BridgeExposure::imageSaved(const std::string& path, double exposureSeconds,
                                std::int64_t startUnixMs, bool colourSet) {
    // Further images of the same capture find the phase already saved and are ignored.
    if (phase_ != Phase::running || aborted_) return;
    phase_ = Phase::saved;
    imagePath_ = path;
    colourSet_ = colourSet;
    madeSeconds_ = exposureSeconds;
    madeStartUnixMs_ = startUnixMs;
}

void BridgeExposure::captureEnded() {
    if (phase_ != Phase::running) return;
    // An aborted capture stays in the running phase until this call, and its end then counts as
    // none, not as an error.
    phase_ = aborted_ ? Phase::none : Phase::failed;
}

void BridgeExposure::abort() {
    if (phase_ == Phase::posted) phase_ = Phase::none;
    aborted_ = true;
}

ExposureState BridgeExposure::state(std::int64_t clockMs) const {
    switch (phase_) {
        case Phase::posted:
        case Phase::running:
            // Judged by the clock alone, from the accepted request: with 2000 ms asked for, 1999
            // is still exposing and 2000 is reading.
            return clockMs - beganMs_ < durationMs_ ? ExposureState::exposing
                                                    : ExposureState::reading;
        case Phase::failed:
            return ExposureState::error;
        default:
            return ExposureState::idle;
    }
}

std::optional<std::int32_t> BridgeExposure::percentCompleted(std::int64_t clockMs) const {
    if (phase_ == Phase::saved) return 100;
    if (!inProgress()) return std::nullopt;
    if (durationMs_ <= 0) return 100;
    const double part = static_cast<double>(clockMs - beganMs_) / durationMs_;
    // The clamp holds 100 while the image is still awaited after the asked time; 500 of 2000 ms
    // gives 25.
    return static_cast<std::int32_t>(std::clamp(part, 0.0, 1.0) * 100);
}

std::optional<std::int32_t> BridgeExposure::lastDurationMs() const {
    if (!madeSeconds_) return std::nullopt;
    return static_cast<std::int32_t>(std::lround(*madeSeconds_ * 1000));
}

std::string BridgeExposure::lastStartTime() const {
    if (!madeSeconds_) return {};
    const std::time_t seconds = static_cast<std::time_t>(madeStartUnixMs_ / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    return common::format("%04d-%02d-%02dT%02d:%02d:%02d.%03d", utc.tm_year + 1900, utc.tm_mon + 1,
                          utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                          static_cast<int>(madeStartUnixMs_ % 1000));
}

}  // namespace nj::remote
