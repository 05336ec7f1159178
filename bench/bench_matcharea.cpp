// The area search of the registration (121 shifts of a 101 x 101 area)
// against OpenCV's matchTemplate with TM_SQDIFF on the same data, measured
// in the same run. Both answers are checked against the exact minimum.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/benchsupport.h"
#include "stacking/registration.h"

namespace {

using nj::stacking::PixelPoint;

// Times MatchArea and OpenCV on a noisy star field and its copy moved by (3, -2), after a
// brute-force pass has settled which shift is right. The registration code reads the 32-bit planes
// directly, while OpenCV gets float cuts of the template and the search window, made before the
// timing starts. A wrong answer from MatchArea ends the benchmark with an error before a ratio is
// stored, and main then prints the initial 0.
constexpr int side = 301;
constexpr int half = 50;  // 101 x 101 area
constexpr int range = 5;  // 11 x 11 = 121 shifts
// The shifted area covers rows and columns 95 to 205 at most, far from the columns below 3 and the
// rows from 299 on that the move fills with zeros.
constexpr int centre = 150;
constexpr int movedX = 3, movedY = -2;

// A 16-bit star field with noise, and the same field moved.
struct Fixture {
    std::vector<std::int32_t> reference, current;
    Fixture() : reference(side * side), current(side * side) {
        std::uint32_t state = 12345;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                state = state * 1664525u + 1013904223u;
                double v = 800 + (state >> 24);  // sky and noise
                for (int s = 0; s < 12; ++s) {
                    const int sx = 40 + (s * 97) % 220, sy = 40 + (s * 53) % 220;
                    const double d2 = (x - sx) * (x - sx) + (y - sy) * (y - sy);
                    v += 40000.0 / (1 + s) * std::exp(-d2 / 6.0);
                }
                // The noise adds 0 to 255 to a sky of 800 and the brightest star adds up to 40000;
                // the clamp keeps overlapping stars within 16 bits.
                reference[y * side + x] = static_cast<std::int32_t>(std::min(v, 65535.0));
            }
        }
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // Pixel (100, 100) is read from (97, 102), which moves the field three columns
                // right and two rows up.
                const int sx = x - movedX, sy = y - movedY;
                current[y * side + x] =
                    (sx >= 0 && sy >= 0 && sx < side && sy < side) ? reference[sy * side + sx] : 0;
            }
    }
};

// The exact minimum, the plain way: one shift at a time in 128-bit integers.
PixelPoint exactMinimum(const Fixture& f) {
    PixelPoint best{0, 0};
    // All bits set is the largest value, so the first shift tried always replaces it.
    unsigned __int128 bestSum = ~static_cast<unsigned __int128>(0);
    for (int dy = -range; dy <= range; ++dy)
        for (int dx = -range; dx <= range; ++dx) {
            unsigned __int128 sum = 0;
            for (int v = -half; v <= half; ++v)
                for (int u = -half; u <= half; ++u) {
                    // Widening before the subtraction keeps the square in 64 bits: a difference of
                    // up to 65535 squares to just under 2^32. At shift (3, -2) every difference is
                    // 0, so the minimum itself is 0.
                    const std::int64_t d =
                        std::int64_t(f.current[(centre + v + dy) * side + centre + u + dx]) -
                        f.reference[(centre + v) * side + centre + u];
                    sum += static_cast<unsigned __int128>(d * d);
                }
            // The strict comparison keeps the first of equal sums, in order of dy and then dx.
            if (sum < bestSum) {
                bestSum = sum;
                best = {dx, dy};
            }
        }
    return best;
}

double lastRatio = 0;

struct ThreadClock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<ThreadClock, duration>;
    // Seconds and nanoseconds are joined into one count: 2 s and 5 ns become 2000000005.
    static time_point now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(t.tv_sec * 1000000000LL + t.tv_nsec));
    }
};

void BM_matchAreaVsOpenCv(benchmark::State& state) {
    cv::setNumThreads(1);  // our search runs on one thread too
    const Fixture f;
    const nj::stacking::PlaneView referencePlane{f.reference.data(), side, side};
    const nj::stacking::PlaneView currentPlane{f.current.data(), side, side};
    const nj::stacking::ReferenceArea area =
        nj::stacking::cutReferenceArea(referencePlane, centre, centre, half, half);

    cv::Mat reference32(side, side, CV_32S, const_cast<std::int32_t*>(f.reference.data()));
    cv::Mat current32(side, side, CV_32S, const_cast<std::int32_t*>(f.current.data()));
    cv::Mat templ, image, result;
    reference32(cv::Rect(centre - half, centre - half, 2 * half + 1, 2 * half + 1))
        .convertTo(templ, CV_32F);
    current32(cv::Rect(centre - half - range, centre - half - range, 2 * (half + range) + 1,
                       2 * (half + range) + 1))
        .convertTo(image, CV_32F);

    const PixelPoint exact = exactMinimum(f);
    // Thread CPU time: other work on a shared machine does not count.
    using clock = ThreadClock;
    clock::duration oursTime{}, openCvTime{};
    PixelPoint ours{}, theirs{};
    // OpenCV sets up its tables and buffers on the first call: warmed up
    // before the timing, as ours needs no such start.
    cv::matchTemplate(image, templ, result, cv::TM_SQDIFF);
    for (auto _ : state) {
        const auto t0 = clock::now();
        ours = nj::stacking::MatchArea(area, currentPlane, range, range);
        const auto t1 = clock::now();
        cv::matchTemplate(image, templ, result, cv::TM_SQDIFF);
        cv::Point at;
        cv::minMaxLoc(result, nullptr, nullptr, &at, nullptr);
        const auto t2 = clock::now();
        theirs = {at.x - range, at.y - range};
        oursTime += t1 - t0;
        openCvTime += t2 - t1;
        benchmark::DoNotOptimize(ours);
    }
    if (ours != exact || exact != PixelPoint{movedX, movedY}) {
        state.SkipWithError("MatchArea missed the exact minimum");
        return;
    }
    if (theirs != exact) std::printf("note: OpenCV found (%d, %d)\n", theirs.x, theirs.y);
    lastRatio = nj::bench::recordRatio(state, oursTime, openCvTime, "opencv");
}
BENCHMARK(BM_matchAreaVsOpenCv)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    if (!nj::bench::runBenchmarks(argc, argv)) return 1;
    std::printf(
        "MatchArea / OpenCV matchTemplate time ratio: %.2f (below 1: ours is faster; goal <= 1.0; "
        "both on one thread, OpenCV warmed up)\n",
        lastRatio);
    return 0;
}
