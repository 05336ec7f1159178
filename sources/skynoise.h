#pragma once
// Fast, reproducible noise for the sky simulator: a small seeded random
// stream and standard normal deviates looked up from a quantile table, so a
// full frame of noise costs a few nanoseconds per pixel.
#include <cstdint>

namespace nj::sources {

// splitmix64: tiny state, good mixing, identical output on every platform.
class SkyRandom {
  public:
    explicit SkyRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  private:
    std::uint64_t state_;
};

// Mixes values into one seed (order matters).
std::uint64_t mixSeed(std::uint64_t a, std::uint64_t b);

// Standard normal deviates, four per 64-bit draw.
class GaussianStream {
  public:
    explicit GaussianStream(std::uint64_t seed);
    float next() {
        if (left_ == 0) {
            bits_ = random_.next();
            left_ = 4;
        }
        const float value = table_[bits_ & 0xFFF];
        bits_ >>= 16;
        --left_;
        return value;
    }
    // One exact deviate (Box-Muller) for the few per-frame quantities.
    double nextPrecise();

  private:
    SkyRandom random_;
    const float* table_;  // 4096 normal quantiles
    std::uint64_t bits_ = 0;
    int left_ = 0;
};

}  // namespace nj::sources
