// The automatic-contrast level search on a 4096 x 4096 image against
// std::nth_element of the same values for each of the two ranks (on a copy,
// as nth_element reorders), measured in the same run on one thread. The
// levels must be those of the literal thirty-pass walk of the rule, which
// is run once, untimed, as the check.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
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

// The values of both ranks, the standard way.
std::pair<std::int64_t, std::int64_t> nthElements(const DisplayValues& values, std::int64_t a,
                                                  std::int64_t b, std::vector<std::int64_t>& copy) {
    copy.resize(values.count);
    for (std::size_t i = 0; i < values.count; ++i) copy[i] = values.at(i);
    const auto rank = [&](std::int64_t r) {
        return copy.begin() + std::clamp<std::int64_t>(r, 0, values.count - 1);
    };
    std::nth_element(copy.begin(), rank(a), copy.end());
    const std::int64_t first = *rank(a);
    std::nth_element(copy.begin(), rank(b), copy.end());
    return {first, *rank(b)};
}

void BM_percentileVsNthElement(benchmark::State& state) {
    const bool withDark = state.range(0) != 0;
    const Sky& s = sky();
    const DisplayValues values{s.light.data(), withDark ? s.dark.data() : nullptr, s.light.size()};
    const std::int64_t nBlack = nj::app::pixelShare(side, side, 0.1);
    const std::int64_t nWhite = nj::app::pixelShare(side, side, 0.999);
    if (!(nj::app::percentileLevels(values, nBlack, nWhite) ==
          nj::app::percentileLevelsPlain(values, nBlack, nWhite))) {
        state.SkipWithError("radix select and thirty-pass walk disagree");
        return;
    }
    std::vector<std::int64_t> copy;
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        const auto t0 = cpuNow();
        const DisplayLevels fast = nj::app::percentileLevels(values, nBlack, nWhite);
        const auto t1 = cpuNow();
        const auto nth = nthElements(values, nBlack, nWhite, copy);
        const auto t2 = cpuNow();
        benchmark::DoNotOptimize(fast);
        benchmark::DoNotOptimize(nth);
        ours.push_back(std::chrono::duration<double>(t1 - t0).count());
        theirs.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    const double ratio = nj::bench::median(ours) / nj::bench::median(theirs);
    ratios[withDark ? 1 : 0] = ratio;
    state.counters["ours_over_nth_element"] = ratio;
    state.counters["ours_ms"] = 1000 * nj::bench::median(ours);
}
BENCHMARK(BM_percentileVsNthElement)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("dark")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

}  // namespace

int main(int argc, char** argv) {
    if (!nj::bench::runBenchmarks(argc, argv)) return 1;
    std::printf(
        "percentile search / std::nth_element per rank CPU time ratio: %.2f (image), %.2f "
        "(minus dark); goal <= 1.0; one thread each, medians of 4 runs\n",
        ratios[0], ratios[1]);
    return 0;
}
