// The image analysis reports on a 4096 x 4096 colour image: the percentile
// table against the literal thirty-pass walk per cell (3000 passes over each
// plane), and the star search against the literal thirty-pass threshold
// search, each pair measured in the same run. Both must give the same answer.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

#include "bench/benchsupport.h"
#include "calibration/histogramreport.h"
#include "calibration/starfinder.h"
#include "imagefiles/workingimage.h"

namespace {

namespace cal = nj::calibration;

constexpr int side = 4096;

// A sum of 16 frames of sky: background with noise and a gradient, and a
// few thousand stars of various brightness and tint.
const nj::imagefiles::WorkingImage& sky() {
    // Built once, on the first call, and shared by both benchmarks. The fixed seed makes each run
    // of the same build draw the same noise and stars.
    static const nj::imagefiles::WorkingImage image = [] {
        nj::imagefiles::WorkingImage im;
        im.imageWidth = side;
        im.imageHeight = side;
        im.colourImages = true;
        const std::size_t n = static_cast<std::size_t>(side) * side;
        std::mt19937 random(42);
        std::normal_distribution<double> noise(0, 150);
        for (int c = 0; c < 3; ++c) {
            nj::imagefiles::Plane& plane = im.plane(c);
            plane.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                // The background rises along each row from 16 * 500 = 8000 at column 0 to just
                // under 8640 at the last. The generator runs on from plane to plane, so the planes
                // share the gradient but not the noise.
                plane[i] = static_cast<std::int32_t>(16.0 * (500 + 40.0 * (i % side) / side) +
                                                     noise(random));
            }
        }
        // Centres lie between 8 and 4087, so the 7 x 7 patch below spans at most 5 to 4090 and
        // cannot leave the plane.
        std::uniform_int_distribution<int> where(8, side - 9);
        std::uniform_real_distribution<double> peak(2000, 16 * 3000);
        for (int s = 0; s < 3000; ++s) {
            const int x = where(random), y = where(random);
            const double p = peak(random);
            for (int dy = -3; dy <= 3; ++dy) {
                for (int dx = -3; dx <= 3; ++dx) {
                    // The Gaussian falls to about 67 % of the peak one pixel away and to about
                    // 0.07 % at the patch corners, where the exponent is -18 / 2.5 = -7.2.
                    const double v = p * std::exp(-(dx * dx + dy * dy) / 2.5);
                    for (int c = 0; c < 3; ++c) {
                        // Adding lets overlapping stars build up instead of replacing one another.
                        // The factor is 0.8, 0.9 and 1.0 for planes 0, 1 and 2.
                        im.plane(c)[static_cast<std::size_t>(y + dy) * side + x + dx] +=
                            static_cast<std::int32_t>(v * (0.8 + 0.1 * c));
                    }
                }
            }
        }
        return im;
    }();
    return image;
}

// Slot 0 belongs to the percentile table, slot 1 to the star search. A slot stays 0 when its
// benchmark stops with an error.
double ratios[2] = {0, 0};

// Thread CPU time: the machine is shared, and wall time would charge other
// processes to whichever side happened to run beside them.
std::chrono::nanoseconds cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

double seconds(std::chrono::nanoseconds t) {
    return std::chrono::duration<double>(t).count();
}

void report(benchmark::State& state, int slot, std::chrono::nanoseconds fast,
            std::chrono::nanoseconds plain) {
    // Above 1 the fast version wins. With one iteration of 2 s plain and 0.1 s fast, the ratio is
    // 20 and the counters show 2000 ms and 100 ms.
    ratios[slot] = seconds(plain) / seconds(fast);
    state.counters["ratio_vs_plain"] = ratios[slot];
    state.counters["fast_ms"] = 1000 * seconds(fast) / state.iterations();
    state.counters["plain_ms"] = 1000 * seconds(plain) / state.iterations();
}

void BM_histogramVsThreeThousandPasses(benchmark::State& state) {
    const auto& image = sky();
    std::chrono::nanoseconds fastTime{}, plainTime{};
    for (auto _ : state) {
        const auto t0 = cpuNow();
        const std::string fast = cal::histogramText(image, "sky.fit");
        const auto t1 = cpuNow();
        const std::string plain = cal::histogramTextPlain(image, "sky.fit");
        const auto t2 = cpuNow();
        fastTime += t1 - t0;
        plainTime += t2 - t1;
        // The comparison comes after t2 and is charged to neither side. A mismatch returns before
        // report(), so no ratio is recorded for unequal results.
        if (fast != plain) {
            state.SkipWithError("percentile tables differ");
            return;
        }
    }
    report(state, 0, fastTime, plainTime);
}
BENCHMARK(BM_histogramVsThreeThousandPasses)->Unit(benchmark::kMillisecond)->Iterations(1);

// Equality is exact and depends on order: the same stars listed in another order count as
// different. Checking the sizes first keeps b.stars[i] in range.
bool sameStars(const cal::StarSearch& a, const cal::StarSearch& b) {
    if (a.markerRoom != b.markerRoom || a.stars.size() != b.stars.size()) return false;
    for (std::size_t i = 0; i < a.stars.size(); ++i) {
        if (a.stars[i].x != b.stars[i].x || a.stars[i].y != b.stars[i].y ||
            a.stars[i].value != b.stars[i].value) {
            return false;
        }
    }
    return true;
}

void BM_findStarsVsThirtyPasses(benchmark::State& state) {
    const auto& image = sky();
    std::chrono::nanoseconds fastTime{}, plainTime{};
    for (auto _ : state) {
        const auto t0 = cpuNow();
        const cal::StarSearch fast = cal::searchStars(image, 16, std::nullopt);
        const auto t1 = cpuNow();
        const cal::StarSearch plain = cal::searchStarsPlain(image, 16, std::nullopt);
        const auto t2 = cpuNow();
        fastTime += t1 - t0;
        plainTime += t2 - t1;
        // Two empty lists would pass sameStars() without proving anything, so finding no star is
        // an error too.
        if (!sameStars(fast, plain) || fast.stars.empty()) {
            state.SkipWithError("star searches differ");
            return;
        }
    }
    report(state, 1, fastTime, plainTime);
}
BENCHMARK(BM_findStarsVsThirtyPasses)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (!nj::bench::runBenchmarks(argc, argv)) return 1;
    std::printf("plain / fast time ratio: %.1f (histogram), %.1f (find 16 stars)\n", ratios[0],
                ratios[1]);
    return 0;
}
