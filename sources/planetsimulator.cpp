/*
 * Draws a synthetic planet video and sends it to a sink at a steady rate. The renderer paints the
 * disc once at construction, keeping a sharp and a blurred plane plus a noise table; a frame is
 * then a shifted window into both planes, blended and grained. All randomness is hashed from the
 * seed and the frame number, so frames repeat exactly and can be rendered in any order. The stream
 * runs a renderer of its own on a thread that startStream begins and stopStream joins.
 */
#include "sources/planetsimulator.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace nj::sources {

namespace {

std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Uniform in [0, 1).
double unit(std::uint64_t bits) {
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so 1.0 is
    // never reached.
    return static_cast<double>(bits >> 11) * (1.0 / 9007199254740992.0);
}

// A roughly normal number: the sum of four uniforms, centred and scaled.
double normal(std::uint64_t seed) {
    double s = 0;
    for (int k = 0; k < 4; ++k) s += unit(mix(seed + static_cast<std::uint64_t>(k)));
    // Four uniforms have mean 2 and variance 4/12, so the factor sqrt(3) gives a deviation of 1;
    // the result stays within about 3.46.
    return (s - 2.0) * std::sqrt(3.0);
}

// Averages along rows into tmp, then down columns back into v; past an edge the border pixel is
// repeated.
void boxBlur(std::vector<double>& v, int w, int h, int radius) {
    std::vector<double> tmp(v.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int k = -radius; k <= radius; ++k) s += v[y * w + std::clamp(x + k, 0, w - 1)];
            tmp[y * w + x] = s / (2 * radius + 1);
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int k = -radius; k <= radius; ++k) s += tmp[std::clamp(y + k, 0, h - 1) * w + x];
            v[y * w + x] = s / (2 * radius + 1);
        }
}

}  // namespace

PlanetRenderer::PlanetRenderer(const PlanetParameters& parameters) : p_(parameters) {
    p_.width = std::max(p_.width, 8);
    p_.height = std::max(p_.height, 8);
    p_.pixelDepth = std::clamp(p_.pixelDepth, 8, 16);
    // Room for three deviations of jitter on each side: 1.5 pixels gives ceil(4.5) + 1 = 6.
    margin_ = static_cast<int>(std::ceil(3 * std::max(p_.jitterPixels, 0.0))) + 1;
    stride_ = p_.width + 2 * margin_;
    const int rows = p_.height + 2 * margin_;
    std::vector<double> planet(static_cast<std::size_t>(stride_) * rows, 0.0);
    const double radius = p_.discRadiusFraction * std::min(p_.width, p_.height);
    const double cx = stride_ / 2.0, cy = rows / 2.0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < stride_; ++x) {
            // An oblate disc, darker towards the limb, with belts and zones.
            const double u = (x + 0.5 - cx) / radius, v = (y + 0.5 - cy) / (radius * 0.93);
            const double r2 = u * u + v * v;
            double value = 0.03;  // sky glow
            if (r2 < 1) {
                const double limb = std::pow(1 - r2, 0.35);
                const double bands =
                    0.72 + 0.18 * std::sin(v * 9.0) + 0.08 * std::sin(v * 23.0 + u);
                value += 0.9 * limb * bands;
                // A small dark oval in the southern belt.
                const double su = (u - 0.3) / 0.16, sv = (v - 0.38) / 0.08;
                if (su * su + sv * sv < 1) value *= 0.7;
            }
            planet[static_cast<std::size_t>(y) * stride_ + x] = value;
        }
    std::vector<double> soft = planet;
    boxBlur(soft, stride_, rows, 2);
    boxBlur(soft, stride_, rows, 2);
    const auto to16 = [](double v) {
        // The ceiling of 60000 leaves headroom for noise of at most 1499 below 65535.
        return static_cast<std::uint16_t>(std::clamp(v, 0.0, 1.0) * 60000.0);
    };
    sharp_.resize(planet.size());
    blurred_.resize(planet.size());
    for (std::size_t i = 0; i < planet.size(); ++i) {
        sharp_[i] = to16(planet[i]);
        blurred_[i] = to16(soft[i]);
    }
    // Read and shot noise of a few hundredths, drawn from a fixed table.
    noise_.resize(static_cast<std::size_t>(p_.width) * 4 + 4096);
    for (std::size_t i = 0; i < noise_.size(); ++i)
        noise_[i] = static_cast<std::uint16_t>(unit(mix(p_.seed ^ (i * 7919))) * 1500.0);
}

StreamLayout PlanetRenderer::layout() const {
    return {serMono, p_.width, p_.height, p_.pixelDepth};
}

int PlanetRenderer::blurOf(std::uint64_t n) const {
    // Seeing comes and goes: most frames soft, a few sharp.
    const double u = unit(mix(p_.seed * 31 + n * 3 + 1));
    // The blurred plane's weight out of 256. The square root favours soft frames: u = 0.25 already
    // gives 128.
    return static_cast<int>(256 * std::pow(u, 0.5));
}

void PlanetRenderer::render(std::uint64_t n, std::uint8_t* out) const {
    const std::uint64_t s = p_.seed + n * 1000003;
    // Clamped because normal can exceed three deviations, which would move the window outside the
    // planes.
    const int dx =
        std::clamp(static_cast<int>(std::lround(normal(s) * p_.jitterPixels)), -margin_, margin_);
    const int dy = std::clamp(static_cast<int>(std::lround(normal(s + 17) * p_.jitterPixels)),
                              -margin_, margin_);
    const unsigned b = static_cast<unsigned>(blurOf(n)), a = 256 - b;
    const std::size_t noiseStart = mix(s + 99) % 4096;
    const bool wide = p_.pixelDepth > 8;
    const int shift = wide ? 16 - p_.pixelDepth : 8;
    for (int y = 0; y < p_.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y + margin_ + dy) * stride_ +
                                static_cast<std::size_t>(margin_ + dx);
        const std::uint16_t* sharp = sharp_.data() + row;
        const std::uint16_t* soft = blurred_.data() + row;
        const std::uint16_t* noise =
            noise_.data() + noiseStart + static_cast<std::size_t>(y & 3) * p_.width;
        if (wide) {
            std::uint8_t* dst = out + static_cast<std::size_t>(y) * p_.width * 2;
            for (int x = 0; x < p_.width; ++x) {
                const unsigned v = ((sharp[x] * a + soft[x] * b) >> 8) + noise[x];
                // At depth 12 the shift is 4: 61499 becomes 3843, stored low byte first.
                const unsigned o = std::min(v, 65535u) >> shift;
                dst[2 * x] = static_cast<std::uint8_t>(o & 0xFF);
                dst[2 * x + 1] = static_cast<std::uint8_t>(o >> 8);
            }
        } else {
            std::uint8_t* dst = out + static_cast<std::size_t>(y) * p_.width;
            for (int x = 0; x < p_.width; ++x) {
                const unsigned v = ((sharp[x] * a + soft[x] * b) >> 8) + noise[x];
                dst[x] = static_cast<std::uint8_t>(std::min(v, 65535u) >> 8);
            }
        }
    }
}

void PlanetStream::setParameters(const PlanetParameters& parameters) {
    if (!streaming()) parameters_ = parameters;
}

StreamLayout PlanetStream::streamLayout() const {
    if (!parameters_.enabled) return {};
    // The same limits as in the renderer's constructor; if they differed, the announced layout
    // would not match the frames.
    return {serMono, std::max(parameters_.width, 8), std::max(parameters_.height, 8),
            std::clamp(parameters_.pixelDepth, 8, 16)};
}

bool PlanetStream::startStream(FrameSink& sink) {
    // The negated comparison refuses a NaN rate as well as zero and below.
    if (streaming() || !parameters_.enabled || !(parameters_.frameRateHz > 0)) return false;
    stop_ = false;
    // The parameters are copied but the sink is referenced, so it must live until stopStream
    // returns.
    thread_ = std::thread([this, &sink, p = parameters_] {
        const PlanetRenderer renderer(p);
        std::vector<std::uint8_t> frame(renderer.layout().frameBytes());
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / p.frameRateHz));
        auto next = std::chrono::steady_clock::now();
        for (std::uint64_t n = 0; !stop_.load(std::memory_order_relaxed); ++n) {
            std::this_thread::sleep_until(next);
            // Stepped from the previous deadline, not from now, so a late frame is caught up and
            // the average rate holds.
            next += period;
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            renderer.render(n, frame.data());
            StreamFrame f;
            // The next frame overwrites this buffer, so a sink must copy what it keeps.
            f.data = frame.data();
            f.bytes = frame.size();
            f.utcTicks = serTicksFromUnixMicros(
                std::chrono::duration_cast<std::chrono::microseconds>(now).count());
            f.sequence = n;
            sink.onFrame(f);
        }
    });
    return true;
}

void PlanetStream::stopStream() {
    stop_ = true;
    // The thread may finish its sleep and deliver one more frame first; after the join none
    // follows. Must not be called from onFrame, where the thread would join itself.
    if (thread_.joinable()) thread_.join();
}

}  // namespace nj::sources
