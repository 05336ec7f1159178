// The automatic-contrast level search on a 4096 x 4096 image: the radix
// select against the literal thirty-pass walk of the same rule, measured in
// the same run. Both must find the same levels.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "app/view/displaylevels.h"
#include "bench/benchsupport.h"

namespace {

using nj::app::DisplayLevels;
using nj::app::DisplayValues;

constexpr int side = 4096;

// A sky background with noise, a gradient and a sprinkling of bright stars,
// as a sum of 16 frames; the dark is a plain noise frame.
struct Sky {
    std::vector<std::int32_t> light;
    std::vector<std::int32_t> dark;

    Sky() {
        const std::size_t n = static_cast<std::size_t>(side) * side;
        light.resize(n);
        dark.resize(n);
        std::mt19937 random(42);
        std::normal_distribution<double> noise(0, 600);
        std::uniform_int_distribution<int> star(0, 999);
        for (std::size_t i = 0; i < n; ++i) {
            const double gradient = 16.0 * 40 * static_cast<double>(i % side) / side;
            double v = 16.0 * 2000 + gradient + noise(random);
            if (star(random) == 0) v += 16.0 * 50000;
            light[i] = static_cast<std::int32_t>(v);
            dark[i] = 16 * 300 + static_cast<std::int32_t>(noise(random) / 4);
        }
    }
};

const Sky& sky() {
    static const Sky instance;
    return instance;
}

double ratios[2] = {0, 0};

// Thread CPU time: the build machine is shared, and wall time would charge
// other processes to whichever search happened to run beside them.
std::chrono::nanoseconds cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

void BM_percentileVsThirtyPasses(benchmark::State& state) {
    const bool withDark = state.range(0) != 0;
    const Sky& s = sky();
    const DisplayValues values{s.light.data(), withDark ? s.dark.data() : nullptr, s.light.size()};
    const std::int64_t nBlack = nj::app::pixelShare(side, side, 0.1);
    const std::int64_t nWhite = nj::app::pixelShare(side, side, 0.999);
    std::chrono::nanoseconds fastTime{}, plainTime{};
    for (auto _ : state) {
        const auto t0 = cpuNow();
        const DisplayLevels fast = nj::app::percentileLevels(values, nBlack, nWhite);
        const auto t1 = cpuNow();
        const DisplayLevels plain = nj::app::percentileLevelsPlain(values, nBlack, nWhite);
        const auto t2 = cpuNow();
        fastTime += t1 - t0;
        plainTime += t2 - t1;
        benchmark::DoNotOptimize(fast);
        benchmark::DoNotOptimize(plain);
        if (!(fast == plain)) {
            state.SkipWithError("radix select and thirty-pass walk disagree");
            return;
        }
    }
    const double ratio = std::chrono::duration<double>(plainTime).count() /
                         std::chrono::duration<double>(fastTime).count();
    ratios[withDark ? 1 : 0] = ratio;
    state.counters["ratio_vs_30_passes"] = ratio;
    state.counters["fast_ms"] =
        1000 * std::chrono::duration<double>(fastTime).count() / state.iterations();
}
BENCHMARK(BM_percentileVsThirtyPasses)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("dark")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

}  // namespace

int main(int argc, char** argv) {
    if (!nj::bench::runBenchmarks(argc, argv)) return 1;
    std::printf(
        "thirty-pass walk / percentile search time ratio: %.1f (image), %.1f (minus dark)\n",
        ratios[0], ratios[1]);
    return 0;
}
