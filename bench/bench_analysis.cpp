// The image analysis reports on a 4096 x 4096 colour image, each measured
// in the same run on one thread against a direct reference built -O3
// -march=native (bench/analysisreference.cpp): the percentile table against
// std::nth_element for its hundred ranks of each plane, the search for 16
// stars against a direct 9 x 9 smoothing, maxima test and threshold walk
// (which must find the same stars). The percentile table is checked once,
// untimed, against the literal thirty-pass walk of each cell.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/analysisreference.h"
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

void report(benchmark::State& state, int slot, const std::vector<double>& ours,
            const std::vector<double>& reference) {
    ratios[slot] = nj::bench::median(ours) / nj::bench::median(reference);
    state.counters["ours_over_reference"] = ratios[slot];
    state.counters["ours_ms"] = 1000 * nj::bench::median(ours);
    state.counters["reference_ms"] = 1000 * nj::bench::median(reference);
}

void BM_histogramVsNthElement(benchmark::State& state) {
    const auto& image = sky();
    if (cal::histogramText(image, "sky.fit") != cal::histogramTextPlain(image, "sky.fit")) {
        state.SkipWithError("percentile tables differ");
        return;
    }
    const std::size_t n = image.pixelCount();
    std::vector<std::size_t> ranks;
    for (int percent = 0; percent < 100; ++percent) ranks.push_back(n * percent / 100);
    std::vector<double> ours, reference;
    for (auto _ : state) {
        const auto t0 = cpuNow();
        const std::string fast = cal::histogramText(image, "sky.fit");
        const auto t1 = cpuNow();
        for (int c = 0; c < 3; ++c)
            benchmark::DoNotOptimize(nj::bench::referenceRanks(image.plane(c).data(), n, ranks));
        const auto t2 = cpuNow();
        benchmark::DoNotOptimize(fast);
        ours.push_back(seconds(t1 - t0));
        reference.push_back(seconds(t2 - t1));
    }
    report(state, 0, ours, reference);
}
BENCHMARK(BM_histogramVsNthElement)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_findStarsVsDirectLoop(benchmark::State& state) {
    const auto& image = sky();
    std::vector<double> ours, reference;
    for (auto _ : state) {
        const auto t0 = cpuNow();
        const cal::StarSearch fast = cal::searchStars(image, 16, std::nullopt);
        const auto t1 = cpuNow();
        std::size_t room = 0;
        const std::vector<nj::bench::ReferenceStar> direct = nj::bench::referenceStars(
            image.planeRed.data(), image.planeGreen.data(), image.planeBlue.data(),
            image.imageWidth, image.imageHeight, 16, room);
        const auto t2 = cpuNow();
        ours.push_back(seconds(t1 - t0));
        reference.push_back(seconds(t2 - t1));
        bool same =
            !fast.stars.empty() && fast.stars.size() == direct.size() && fast.markerRoom == room;
        for (std::size_t i = 0; same && i < direct.size(); ++i)
            same = fast.stars[i].x == direct[i].x && fast.stars[i].y == direct[i].y &&
                   fast.stars[i].value == direct[i].value;
        if (!same) {
            state.SkipWithError("the star search and the direct loop differ");
            return;
        }
    }
    report(state, 1, ours, reference);
}
BENCHMARK(BM_findStarsVsDirectLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (!nj::bench::runBenchmarks(argc, argv)) return 1;
    std::printf(
        "ours / direct reference (-O3 -march=native) CPU time ratio: %.2f (histogram report vs "
        "std::nth_element per rank), %.2f (find 16 stars vs 9 x 9 smoothing + maxima loop); goal "
        "<= 1.0; one thread each, medians of 3 runs\n",
        ratios[0], ratios[1]);
    return 0;
}
