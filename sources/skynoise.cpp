#include "sources/skynoise.h"

#include <array>
#include <cmath>
#include <numbers>

namespace nj::sources {

namespace {

constexpr int tableSize = 4096;  // indexed by 12 random bits in GaussianStream::next

// Inverse of the standard normal distribution by bisection on erfc; only run
// once to fill the table.
double normalQuantile(double p) {
    double lo = -9.0;
    double hi = 9.0;
    for (int i = 0; i < 80; ++i) {
        const double mid = 0.5 * (lo + hi);
        const double cdf = 0.5 * std::erfc(-mid / std::numbers::sqrt2);
        (cdf < p ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// Quantiles at the cell centres, so the table has mean 0 and variance close to 1.
const std::array<float, tableSize>& quantileTable() {
    static const std::array<float, tableSize> table = [] {
        std::array<float, tableSize> t{};
        for (int i = 0; i < tableSize; ++i)
            t[i] = static_cast<float>(normalQuantile((i + 0.5) / tableSize));
        return t;
    }();
    return table;
}

}  // namespace

std::uint64_t mixSeed(std::uint64_t a, std::uint64_t b) {
    SkyRandom r(a ^ (b * 0xD6E8FEB86659FD93ULL + 0x632BE59BD9B4E019ULL));
    return r.next();
}

GaussianStream::GaussianStream(std::uint64_t seed)
    : random_(seed), table_(quantileTable().data()) {}

double GaussianStream::nextPrecise() {
    const double u1 = 1.0 - random_.uniform();  // (0, 1]
    const double u2 = random_.uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

}  // namespace nj::sources
