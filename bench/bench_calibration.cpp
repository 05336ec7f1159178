// Dark subtraction followed by flat division of a 4096 x 4096 image through
// the calibration code, against a straightforward per-pixel loop of the same
// rules built -O3 -march=native, measured in the same run on one thread
// (medians of the runs). The two results are compared once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/benchsupport.h"
#include "bench/calibrationreference.h"
#include "calibration/calibrationstate.h"
#include "calibration/darkframe.h"
#include "calibration/flatfield.h"

namespace {

using nj::bench::QuietPrompts;

constexpr int side = 4096;

// Holds one set of inputs for both sides of the comparison. The dark plane sits in the image and
// the flat plane in the state, while light keeps the unprocessed pixels, from which both working
// planes are refilled before each pass.
struct Fixture {
    nj::imagefiles::WorkingImage image;
    nj::calibration::CalibrationState state;
    std::vector<std::int32_t> light;

    Fixture() {
        const std::size_t n = static_cast<std::size_t>(side) * side;
        image.imageWidth = side;
        image.imageHeight = side;
        image.meta.imageValid = true;
        image.darkRed.resize(n);
        state.flatPlane.resize(n);
        light.resize(n);
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // The product is cut to its low 32 bits, so each pixel's values depend on its index
            // alone and every run gets the same data.
            const auto hash = static_cast<std::uint32_t>(i * 2654435761u);
            light[i] = static_cast<std::int32_t>(hash % 60000);
            image.darkRed[i] = static_cast<std::int32_t>((hash >> 7) % 2000);
            // Ordinary flat values run from 9000 to 10999. The cast makes the sum signed before
            // 10000 is taken off every 997th pixel, which leaves -1000 to 999 there: index 0 has
            // hash 0 and gets 9000 - 10000 = -1000.
            state.flatPlane[i] = static_cast<std::int32_t>(9000 + (hash >> 11) % 2000) -
                                 (i % 997 == 0 ? 10000 : 0);  // a few dead flat pixels
            sum += state.flatPlane[i];
        }
        state.darkPresent = true;
        state.darkWidth = state.darkHeight = side;
        state.flatPresent = true;
        state.flatWidth = state.flatHeight = side;
        // The mean includes the dead pixels, and both sides are given this same value.
        state.flatMean = sum / static_cast<double>(n);
    }
};

// Carries the result to main for printing; it stays 0 if the benchmark returns early on a
// mismatch.
double lastRatio = 0;

void BM_calibrateVsStraightforwardLoop(benchmark::State& state) {
    Fixture f;
    QuietPrompts prompts;
    std::vector<std::int32_t> reference;
    using clock = std::chrono::steady_clock;
    std::vector<double> fastTime, plainTime;
    auto seconds = [](clock::duration d) { return std::chrono::duration<double>(d).count(); };
    bool checked = false;
    for (auto _ : state) {
        // Calibration works in place, so both planes start again from the raw light; the copies
        // come before t0 and stay out of the ratio.
        f.image.planeRed = f.light;
        reference = f.light;
        const auto t0 = clock::now();
        nj::calibration::subtractDark(f.image, f.state, prompts);
        nj::calibration::applyFlat(f.image, f.state, prompts);
        const auto t1 = clock::now();
        nj::bench::referenceCalibrate(reference, f.image.darkRed, f.state.flatPlane,
                                      f.state.flatMean);
        const auto t2 = clock::now();
        fastTime.push_back(seconds(t1 - t0));
        plainTime.push_back(seconds(t2 - t1));
        benchmark::DoNotOptimize(f.image.planeRed.data());
        benchmark::DoNotOptimize(reference.data());
        // The inputs are the same in each iteration, so one comparison is enough; it runs after t2
        // and adds to neither time.
        if (!checked) {
            checked = true;
            if (f.image.planeRed != reference) {
                state.SkipWithError("calibration and reference loop disagree");
                return;
            }
        }
    }
    lastRatio = nj::bench::median(fastTime) / nj::bench::median(plainTime);
    state.counters["ours_over_native_loop"] = lastRatio;
}
// The fixed count gives ten samples for each median. The library's own reported time spans the
// whole loop body, copies and reference included, so the counter is the figure to compare.
BENCHMARK(BM_calibrateVsStraightforwardLoop)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (!nj::bench::runBenchmarks(argc, argv)) return 1;
    std::printf(
        "calibration / plain loop (-O3 -march=native) time ratio: %.2f (goal <= 1.0; one thread "
        "each, medians of 10 runs)\n",
        lastRatio);
    return 0;
}
