/*
 * Builds a random star field and hot pixels from a seed, then renders noisy 8-bit frames of them
 * for a given elapsed time and exposure. The constructor and setFrameSize call makeField, which
 * needs the stamps to exist first. renderInto draws the frame's random values, fills a float
 * signal with sky and dark current, adds stars and hot pixels, and applies bias and noise last.
 * Rendering, starsAt and starPosition all place stars through driftShift and fieldPosition, so
 * they agree except for the jitter that renderInto adds.
 */
#include "sources/skysimulator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "sources/skynoise.h"
#include "sources/skystamps.h"

namespace nj::sources {

namespace {

constexpr int seeingLevels = 7;
// Seeing levels cover this many standard deviations either side of the mean.
constexpr double seeingSpread = 2.0;

enum SeedStream : std::uint64_t { starStream = 1, hotPixelStream = 2, frameStream = 3 };

// fmod keeps the sign of its first argument, so a negative remainder gets one period added. With
// low -12 and period 664, a value of 655 becomes -9 and -15 becomes 649.
double wrap(double value, double low, double period) {
    double r = std::fmod(value - low, period);
    if (r < 0.0) r += period;
    return low + r;
}

// Everything about one frame that is drawn at random, from its own seed.
struct FrameDraw {
    SkyOffset jitter;
    int seeingLevel = 0;
    std::uint64_t noiseSeed = 0;
};

// The seed comes from rounded times, so frames whose elapsed time rounds to the same millisecond
// and whose exposure rounds to the same microsecond repeat their jitter, seeing and noise. The
// guide offset is not part of the seed: a nudge moves the stars but not the noise draws.
FrameDraw drawFrame(const SkyParameters& p, double elapsedSeconds, double exposureSeconds) {
    std::uint64_t seed = mixSeed(p.seed, frameStream);
    seed = mixSeed(seed, static_cast<std::uint64_t>(std::llround(elapsedSeconds * 1000.0)));
    seed = mixSeed(seed, static_cast<std::uint64_t>(std::llround(exposureSeconds * 1.0e6)));
    GaussianStream g(seed);
    FrameDraw d;
    // Clipped so that a rare wild draw cannot throw the field around.
    const double rms = std::max(0.0, p.jitterPixels);
    d.jitter.x = std::clamp(g.nextPrecise(), -3.0, 3.0) * rms;
    d.jitter.y = std::clamp(g.nextPrecise(), -3.0, 3.0) * rms;
    const double s = std::clamp(g.nextPrecise(), -seeingSpread, seeingSpread);
    // Maps -2..2 evenly onto levels 0..6: s = 0 gives 3, and s = 1 gives 4.5, rounded to 5. The
    // clamp above keeps the index within the stamps.
    d.seeingLevel = static_cast<int>(
        std::lround((s + seeingSpread) / (2.0 * seeingSpread) * (seeingLevels - 1)));
    d.noiseSeed = mixSeed(seed, 0x6E6F697365ULL);
    return d;
}

std::uint8_t toByte(float value) {
    if (!(value > 0.0f)) return 0;  // also NaN
    if (value >= 255.0f) return 255;
    return static_cast<std::uint8_t>(value);  // truncates
}

}  // namespace

SkySimulator::SkySimulator(const SkyParameters& parameters) : params_(parameters) {
    params_.width = std::max(1, params_.width);
    params_.height = std::max(1, params_.height);
    const double spread = seeingSpread * std::max(0.0, params_.seeingVariation);
    const double minFwhm = std::max(0.8, params_.seeingFwhm * (1.0 - spread));
    const double maxFwhm = std::max(minFwhm, params_.seeingFwhm * (1.0 + spread));
    // A mean of 2.6 pixels with variation 0.12 gives 2.6 * 0.76 = 1.976 to 2.6 * 1.24 = 3.224.
    // This must come before makeField, which takes the margin and the mean peak from the stamps.
    stamps_ = std::make_shared<const StarStamps>(minFwhm, maxFwhm, seeingLevels);
    makeField();
}

bool SkySimulator::setFrameSize(int width, int height) {
    if (width < 1 || height < 1) return false;
    params_.width = width;
    params_.height = height;
    makeField();
    return true;
}

// driftShift multiplies the current rate by the whole elapsed time, so a new rate also applies to
// the past: going from 0 to 6 pixels per minute at 600 s moves the field by 60 pixels at once.
void SkySimulator::setDrift(double xPixelsPerMinute, double yPixelsPerMinute) {
    params_.driftXPerMinute = xPixelsPerMinute;
    params_.driftYPerMinute = yPixelsPerMinute;
}

void SkySimulator::setPeriodicError(double amplitudePixels, double periodSeconds) {
    params_.periodicErrorPixels = amplitudePixels;
    params_.periodicErrorPeriodSeconds = periodSeconds;
}

void SkySimulator::nudge(double dx, double dy) {
    guide_.x += dx;
    guide_.y += dy;
}

// A stamp reaches radius + 1 pixels right of its star's pixel, so for a star at -margin the last
// column falls on -1, just outside the frame. With a smaller margin, stars would visibly jump when
// they wrap.
double SkySimulator::marginPixels() const {
    return stamps_->radius() + 2.0;
}

// Each star takes four draws in a fixed order, even the first, whose magnitude draw goes unused,
// so raising starCount keeps the earlier stars as they were. Hot pixels have their own stream and
// stay put when the star count changes.
void SkySimulator::makeField() {
    const double w = params_.width;
    const double h = params_.height;
    const double m = marginPixels();
    // Peak of a unit-flux star at the mean seeing, to turn peak rates into fluxes.
    const float meanPeak = stamps_->peak(seeingLevels / 2);

    SkyRandom r(mixSeed(params_.seed, starStream));
    stars_.clear();
    for (int i = 0; i < params_.starCount; ++i) {
        SkyStar star;
        if (i == 0) {
            // The brightest star sits well inside the frame, so there is
            // always something to focus and guide on.
            star.x = w * (0.25 + 0.5 * r.uniform());
            star.y = h * (0.25 + 0.5 * r.uniform());
        } else {
            star.x = -m + (w + 2.0 * m) * r.uniform();
            star.y = -m + (h + 2.0 * m) * r.uniform();
        }
        // Faint stars outnumber bright ones: counts grow by a factor of two
        // per magnitude, as in a real field.
        const double range = std::max(0.0, params_.magnitudeRange);
        const double u = r.uniform();
        // Inverts the cumulative star count. With a range of 7 and u = 0.5 this is log10(1 + 0.5 *
        // 124.9) / 0.3 = 6.0, so about half the stars lie in the faintest magnitude.
        const double magnitude =
            i == 0 ? 0.0 : std::log10(1.0 + u * (std::pow(10.0, 0.3 * range) - 1.0)) / 0.3;
        star.magnitude = magnitude;
        star.peakRate = params_.brightestPeakRate * std::pow(10.0, -0.4 * magnitude);
        star.fluxRate = star.peakRate / meanPeak;
        const auto t = static_cast<float>(2.0 * r.uniform() - 1.0);  // blue .. red
        star.tint = {1.0f + 0.2f * t, 1.0f, 1.0f - 0.2f * t};
        stars_.push_back(star);
    }

    SkyRandom hr(mixSeed(params_.seed, hotPixelStream));
    hotPixels_.clear();
    for (int i = 0; i < params_.hotPixelCount; ++i) {
        HotPixel hot;
        hot.x = std::min(params_.width - 1, static_cast<int>(hr.uniform() * params_.width));
        hot.y = std::min(params_.height - 1, static_cast<int>(hr.uniform() * params_.height));
        hot.rate = params_.hotPixelMinRate +
                   (params_.hotPixelMaxRate - params_.hotPixelMinRate) * hr.uniform();
        hotPixels_.push_back(hot);
    }
}

// Leaves out the guide offset, because fieldPosition adds it; adding it here too would count it
// twice. The sine is 0 at time 0 and reaches its amplitude after a quarter period, at 120 s of
// 480.
SkyOffset SkySimulator::driftShift(double elapsedSeconds) const {
    const double minutes = elapsedSeconds / 60.0;
    SkyOffset shift{params_.driftXPerMinute * minutes, params_.driftYPerMinute * minutes};
    if (params_.periodicErrorPixels != 0.0 && params_.periodicErrorPeriodSeconds > 0.0)
        shift.x += params_.periodicErrorPixels * std::sin(2.0 * std::numbers::pi * elapsedSeconds /
                                                          params_.periodicErrorPeriodSeconds);
    if (pointingHook_) {
        const SkyOffset extra = pointingHook_(elapsedSeconds);
        shift.x += extra.x;
        shift.y += extra.y;
    }
    return shift;
}

SkyOffset SkySimulator::pointingOffset(double elapsedSeconds) const {
    const SkyOffset shift = driftShift(elapsedSeconds);
    return {shift.x + guide_.x, shift.y + guide_.y};
}

std::vector<VisibleStar> SkySimulator::starsAt(double elapsedSeconds) const {
    std::vector<VisibleStar> visible;
    const SkyOffset shift = driftShift(elapsedSeconds);
    for (const SkyStar& star : stars_) {
        const SkyOffset at = fieldPosition(star, shift);
        // Pixel centres have whole coordinates, so a frame 640 wide runs from -0.5 to 639.5.
        if (at.x < -0.5 || at.y < -0.5 || at.x >= params_.width - 0.5 ||
            at.y >= params_.height - 0.5)
            continue;
        visible.push_back({at.x, at.y, star.magnitude, star.peakRate, star.fluxRate});
    }
    std::stable_sort(
        visible.begin(), visible.end(),
        [](const VisibleStar& a, const VisibleStar& b) { return a.peakRate > b.peakRate; });
    return visible;
}

SkyOffset SkySimulator::fieldPosition(const SkyStar& star, SkyOffset shift) const {
    const double m = marginPixels();
    return {wrap(star.x + shift.x + guide_.x, -m, params_.width + 2 * m),
            wrap(star.y + shift.y + guide_.y, -m, params_.height + 2 * m)};
}

SkyOffset SkySimulator::starPosition(const SkyStar& star, double elapsedSeconds) const {
    return fieldPosition(star, driftShift(elapsedSeconds));
}

SkyFrame SkySimulator::render(double elapsedSeconds) const {
    return render(elapsedSeconds, params_.exposureSeconds);
}

SkyFrame SkySimulator::render(double elapsedSeconds, double exposureSeconds) const {
    SkyFrame frame;
    renderInto(frame, elapsedSeconds, exposureSeconds);
    return frame;
}

void SkySimulator::addStars(std::vector<float>& signal, int planes, double scale, SkyOffset shift,
                            int seeingLevel) const {
    const int w = params_.width;
    const int h = params_.height;
    const std::size_t planeSize = static_cast<std::size_t>(w) * h;
    const int radius = stamps_->radius();
    const int size = stamps_->size();
    constexpr int phases = StarStamps::phases;

    for (const SkyStar& star : stars_) {
        const SkyOffset at = fieldPosition(star, shift);
        // floor rather than a cast, because stars in the left and top margins have negative
        // coordinates: -0.25 belongs to pixel -1 with fraction 0.75.
        const double fx = std::floor(at.x);
        const double fy = std::floor(at.y);
        // A position of 100.3 gives phase 2, whose stamp is centred at 0.3125. A tiny negative
        // coordinate minus its floor of -1 can round to exactly 1.0, and the min then keeps the
        // phase at 7.
        const int px = std::min(phases - 1, static_cast<int>((at.x - fx) * phases));
        const int py = std::min(phases - 1, static_cast<int>((at.y - fy) * phases));
        const int x0 = static_cast<int>(fx) - radius;
        const int y0 = static_cast<int>(fy) - radius;
        // Clips the stamp to the frame: x0 = -7 starts at stamp column 7. Stars wholly in the
        // margin end up with an empty range and are skipped.
        const int iBegin = std::max(0, -x0);
        const int iEnd = std::min(size, w - x0);
        const int jBegin = std::max(0, -y0);
        const int jEnd = std::min(size, h - y0);
        if (iBegin >= iEnd || jBegin >= jEnd) continue;

        const float* stamp = stamps_->stamp(seeingLevel, px, py);
        for (int c = 0; c < planes; ++c) {
            const float tint = planes == 3 ? star.tint[static_cast<std::size_t>(c)] : 1.0f;
            const auto amplitude = static_cast<float>(star.fluxRate * scale * tint);
            float* plane = signal.data() + planeSize * c;
            for (int j = jBegin; j < jEnd; ++j) {
                const float* s = stamp + static_cast<std::size_t>(j) * size;
                float* row = plane + static_cast<std::size_t>(y0 + j) * w + x0;
                for (int i = iBegin; i < iEnd; ++i) row[i] += amplitude * s[i];
            }
        }
    }
}

void SkySimulator::renderInto(SkyFrame& frame, double elapsedSeconds,
                              double exposureSeconds) const {
    const int w = params_.width;
    const int h = params_.height;
    const std::size_t planeSize = static_cast<std::size_t>(w) * h;
    const int planes = params_.colour ? 3 : 1;
    const double scale = std::max(0.0, exposureSeconds) * params_.gain;
    const FrameDraw draw = drawFrame(params_, elapsedSeconds, exposureSeconds);

    // Signal that grows with the exposure: sky, dark current, stars, hot pixels.
    std::vector<float> signal(planeSize * planes);
    const double dark = std::max(0.0, params_.darkCurrentRate) * scale;
    for (int y = 0; y < h; ++y) {
        // Taken at row centres, so the mean over all rows stays 1: a gradient of 0.15 runs from
        // about 0.925 at the top to 1.075 at the bottom.
        const double tilt = 1.0 + params_.skyGradient * ((y + 0.5) / h - 0.5);
        const auto sky = static_cast<float>(params_.skyRate * scale * tilt + dark);
        for (int c = 0; c < planes; ++c) {
            float* row = signal.data() + planeSize * c + static_cast<std::size_t>(y) * w;
            std::fill(row, row + w, sky);
        }
    }
    const SkyOffset drift = driftShift(elapsedSeconds);
    const SkyOffset shift{drift.x + draw.jitter.x, drift.y + draw.jitter.y};
    addStars(signal, planes, scale, shift, draw.seeingLevel);
    for (const HotPixel& hot : hotPixels_) {
        const std::size_t index = static_cast<std::size_t>(hot.y) * w + hot.x;
        for (int c = 0; c < planes; ++c)
            signal[planeSize * c + index] += static_cast<float>(hot.rate * scale);
    }

    // Bias and noise, then bytes clipped to 0..255.
    frame.width = w;
    frame.height = h;
    frame.topDownBgr.resize(planeSize * 3);
    GaussianStream noise(draw.noiseSeed);
    const auto bias = static_cast<float>(params_.biasLevel);
    const auto readVariance = static_cast<float>(params_.readNoise * params_.readNoise);
    const auto shot = static_cast<float>(params_.shotNoise);
    std::uint8_t* out = frame.topDownBgr.data();
    for (std::size_t k = 0; k < planeSize; ++k) {
        for (int c = 0; c < planes; ++c) {
            const float s = signal[planeSize * c + k];
            // Read and shot noise add as variances: read noise 1.5 and factor 0.25 at a signal of
            // 100 give sqrt(2.25 + 25) = 5.2. The bias adds no shot noise.
            const float sigma = std::sqrt(readVariance + shot * std::max(0.0f, s));
            // The draws follow this loop order, so swapping the loops would change every frame
            // made from a given seed.
            out[3 * k + c] = toByte(bias + s + sigma * noise.next());
        }
        if (planes == 1) out[3 * k + 1] = out[3 * k + 2] = out[3 * k];
    }
}

}  // namespace nj::sources
