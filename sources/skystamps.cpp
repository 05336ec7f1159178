/*
 * Precomputes star images in one flat array, a unit-sum stamp for each seeing level and sub-pixel
 * phase. The constructor takes the radius from the widest profile, then samples, normalises and
 * stores each stamp where offset puts it. stamp and peak read through the same offset, so the
 * layout is decided there alone.
 */
#include "sources/skystamps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace nj::sources {

namespace {

constexpr int subSamples = 3;  // per axis and pixel, for pixel-integrated values

// Moffat profile with beta = 3, unnormalised.
struct Moffat {
    double inverseAlphaSquared;
    explicit Moffat(double fwhm) {
        // At a distance of fwhm / 2 this makes q equal to cbrt(2), whose cube is 2, so the profile
        // is at half its peak there.
        const double alpha = fwhm / (2.0 * std::sqrt(std::cbrt(2.0) - 1.0));
        inverseAlphaSquared = 1.0 / (alpha * alpha);
    }
    double operator()(double dx, double dy) const {
        const double q = 1.0 + (dx * dx + dy * dy) * inverseAlphaSquared;
        return 1.0 / (q * q * q);
    }
};

}  // namespace

StarStamps::StarStamps(double minFwhm, double maxFwhm, int levels)
    : minFwhm_(minFwhm), maxFwhm_(std::max(minFwhm, maxFwhm)), levels_(std::max(1, levels)) {
    // The beta-3 wings are below 0.1 % of the peak beyond 2.7 FWHM.
    radius_ = static_cast<int>(std::ceil(2.7 * maxFwhm_)) + 1;
    // The widest level sets one size for all: a FWHM of 3.224 gives radius ceil(8.70) + 1 = 10 and
    // stamps 22 pixels square.
    const int n = size();
    const std::size_t stampPixels = static_cast<std::size_t>(n) * n;
    data_.assign(stampPixels * levels_ * phases * phases, 0.0f);

    std::vector<double> values(stampPixels);
    for (int level = 0; level < levels_; ++level) {
        const Moffat profile(fwhm(level));
        for (int py = 0; py < phases; ++py) {
            for (int px = 0; px < phases; ++px) {
                const double cx = (px + 0.5) / phases;
                const double cy = (py + 0.5) / phases;
                double total = 0.0;
                for (int j = 0; j < n; ++j) {
                    for (int i = 0; i < n; ++i) {
                        double sum = 0.0;
                        for (int sy = 0; sy < subSamples; ++sy) {
                            const double y = j - radius_ - 0.5 + (sy + 0.5) / subSamples;
                            for (int sx = 0; sx < subSamples; ++sx) {
                                const double x = i - radius_ - 0.5 + (sx + 0.5) / subSamples;
                                sum += profile(x - cx, y - cy);
                            }
                        }
                        values[static_cast<std::size_t>(j) * n + i] = sum;
                        total += sum;
                    }
                }
                float* out = data_.data() + offset(level, px, py);
                // Needs a second pass because the total is known only now. Dividing by it makes
                // the sum 1 even though the wings are cut off and the profile is unnormalised.
                for (std::size_t k = 0; k < stampPixels; ++k)
                    out[k] = static_cast<float>(values[k] / total);
            }
        }
    }
}

double StarStamps::fwhm(int level) const {
    // A single level would divide by zero below.
    if (levels_ == 1) return minFwhm_;
    return minFwhm_ + (maxFwhm_ - minFwhm_) * level / (levels_ - 1);
}

std::size_t StarStamps::offset(int level, int phaseX, int phaseY) const {
    const std::size_t stampPixels = static_cast<std::size_t>(size()) * size();
    // Phase X varies fastest: level 1, phase X 2 and phase Y 3 give (8 + 3) * 8 + 2 = 90 stamps to
    // skip.
    const std::size_t index = (static_cast<std::size_t>(level) * phases + phaseY) * phases + phaseX;
    return index * stampPixels;
}

const float* StarStamps::stamp(int level, int phaseX, int phaseY) const {
    return data_.data() + offset(level, phaseX, phaseY);
}

float StarStamps::peak(int level) const {
    const float* s = stamp(level, 0, 0);
    return *std::max_element(s, s + static_cast<std::size_t>(size()) * size());
}

}  // namespace nj::sources
