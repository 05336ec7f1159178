// The guide-star search (289 shifts of a 141 x 141 patch, +-8 pixels)
// against OpenCV's matchTemplate with TM_SQDIFF on the same data, measured
// in the same run. Both answers are checked against the exact minimum.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/benchsupport.h"
#include "capture/alignedstack.h"
#include "guiding/guidestarsearch.h"

namespace {

constexpr int width = 400, height = 300;
constexpr int half = 70;  // the default guide patch: 141 x 141
constexpr int range = 8;  // 17 x 17 = 289 shifts
constexpr int centreX = 200, centreY = 150;
constexpr int movedX = -5, movedY = 3;

// Summed 8-bit frames of a star field with noise, and the same field moved.
struct Fixture {
    nj::imagefiles::WorkingImage reference, current;
    Fixture() {
        for (nj::imagefiles::WorkingImage* image : {&reference, &current}) {
            image->imageWidth = width;
            image->imageHeight = height;
            image->planeRed.assign(static_cast<std::size_t>(width) * height, 0);
        }
        std::uint32_t state = 2026;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                state = state * 1664525u + 1013904223u;
                double v = 300 + (state >> 26);  // sky and noise over 16 frames
                for (int s = 0; s < 20; ++s) {
                    const int sx = 30 + (s * 131) % 340, sy = 30 + (s * 71) % 240;
                    const double d2 = (x - sx) * (x - sx) + (y - sy) * (y - sy);
                    v += 4000.0 / (1 + s) * std::exp(-d2 / 5.0);
                }
                reference.planeRed[y * width + x] = static_cast<std::int32_t>(v);
            }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int sx = x - movedX, sy = y - movedY;
                current.planeRed[y * width + x] = (sx >= 0 && sy >= 0 && sx < width && sy < height)
                                                      ? reference.planeRed[sy * width + sx]
                                                      : 0;
            }
    }
};

struct ThreadClock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<ThreadClock, duration>;
    static time_point now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(t.tv_sec * 1000000000LL + t.tv_nsec));
    }
};

double lastRatio = 0;

void BM_guideSearchVsOpenCv(benchmark::State& state) {
    cv::setNumThreads(1);  // our search runs on one thread too
    const Fixture f;
    const nj::capture::ReferencePatch patch =
        nj::capture::takeReferencePatch(f.reference, centreX, centreY, half, nullptr);

    cv::Mat current32(height, width, CV_32S, const_cast<std::int32_t*>(f.current.planeRed.data()));
    cv::Mat reference32(height, width, CV_32S,
                        const_cast<std::int32_t*>(f.reference.planeRed.data()));
    cv::Mat templ, image, result;
    reference32(cv::Rect(centreX - half, centreY - half, 2 * half + 1, 2 * half + 1))
        .convertTo(templ, CV_32F);
    current32(cv::Rect(centreX - half - range, centreY - half - range, 2 * (half + range) + 1,
                       2 * (half + range) + 1))
        .convertTo(image, CV_32F);

    // The exact minimum, the plain way.
    const nj::capture::AlignOffset exact =
        nj::capture::findPatchOffset(f.current, patch, nullptr, {0, 0}, range);
    using clock = ThreadClock;
    clock::duration oursTime{}, openCvTime{};
    nj::capture::AlignOffset ours{};
    cv::Point at;
    // OpenCV sets up its tables and buffers on the first call: warmed up
    // before the timing, as ours needs no such start.
    cv::matchTemplate(image, templ, result, cv::TM_SQDIFF);
    for (auto _ : state) {
        const auto t0 = clock::now();
        ours = nj::guiding::findGuideShift(f.current, patch, nullptr, range);
        const auto t1 = clock::now();
        cv::matchTemplate(image, templ, result, cv::TM_SQDIFF);
        cv::minMaxLoc(result, nullptr, nullptr, &at, nullptr);
        const auto t2 = clock::now();
        oursTime += t1 - t0;
        openCvTime += t2 - t1;
        benchmark::DoNotOptimize(ours);
    }
    if (ours.dx != exact.dx || ours.dy != exact.dy || exact.dx != movedX || exact.dy != movedY) {
        state.SkipWithError("the guide search missed the exact minimum");
        return;
    }
    if (at.x - range != exact.dx || at.y - range != exact.dy)
        std::printf("note: OpenCV found (%d, %d)\n", at.x - range, at.y - range);
    lastRatio = nj::bench::recordRatio(state, oursTime, openCvTime, "opencv");
}
BENCHMARK(BM_guideSearchVsOpenCv)->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
    if (!nj::bench::runBenchmarks(argc, argv)) return 1;
    std::printf(
        "Guide search / OpenCV matchTemplate time ratio: %.2f (below 1: ours is faster; goal <= "
        "1.0; both on one thread, OpenCV warmed up)\n",
        lastRatio);
    return 0;
}
