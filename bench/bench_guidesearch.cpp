// The guide-star search (289 shifts of a 141 x 141 patch, +-8 pixels)
// against OpenCV's matchTemplate with TM_SQDIFF on the same data, measured
// in the same run, both on one thread; the ratio of the medians of the
// iterations. Both answers are checked against the exact minimum. On a
// machine with AVX-512 it is measured twice: as the machine runs it, and
// with both sides limited to AVX2 (the goal's machine).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/avx2only.h"
#include "bench/benchsupport.h"
#include "capture/alignedstack.h"
#include "guiding/guidestarsearch.h"

namespace {

// Builds a synthetic star field and a copy moved by (-5, 3), then lets two searches recover that
// shift from the same pixels. The patch, the OpenCV matrices and the exact answer are prepared
// before the loop, so only the searches fall between the clock readings. Each pass adds to two
// time totals. Our answer is checked after the loop, and only a correct one lets the ratio reach
// lastRatio, which main prints.
constexpr int width = 400, height = 300;
constexpr int half = 70;  // the default guide patch: 141 x 141
constexpr int range = 8;  // 17 x 17 = 289 shifts
// Patch and shifts together reach 78 pixels from the centre, columns 122 to 278 and rows 72 to
// 228, so the search stays clear of the zero strips the move leaves at the right and top edges.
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
                // Unsigned wraparound and a fixed seed repeat the same noise in every run; the top
                // six bits add 0 to 63 to the sky.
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
                // Looks back from the target pixel: (100, 100) takes its value from (105, 97), so
                // stars land five columns left and three rows down.
                const int sx = x - movedX, sy = y - movedY;
                current.planeRed[y * width + x] = (sx >= 0 && sy >= 0 && sx < width && sy < height)
                                                      ? reference.planeRed[sy * width + sx]
                                                      : 0;
            }
    }
};

// Counts CPU time of the calling thread only. Work done on other threads would be missed, so
// OpenCV has to be held to one thread for a fair ratio.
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
int openCvThreads = 0;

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
    std::vector<double> oursEach, openCvEach;
    nj::capture::AlignOffset ours{};
    cv::Point at;
    // OpenCV sets up its tables and buffers on the first call: warmed up
    // before the timing, as ours needs no such start.
    cv::matchTemplate(image, templ, result, cv::TM_SQDIFF);
    openCvThreads = cv::getNumThreads();
    for (auto _ : state) {
        const auto t0 = clock::now();
        // The fastest method has no AVX-512 code: the same in both runs.
        ours = nj::guiding::findGuideShift(f.current, patch, nullptr, range,
                                           nj::guiding::GuideSearchMethod::fastest);
        const auto t1 = clock::now();
        cv::matchTemplate(image, templ, result, cv::TM_SQDIFF);
        cv::minMaxLoc(result, nullptr, nullptr, &at, nullptr);
        const auto t2 = clock::now();
        oursTime += t1 - t0;
        openCvTime += t2 - t1;
        oursEach.push_back(std::chrono::duration<double>(t1 - t0).count());
        openCvEach.push_back(std::chrono::duration<double>(t2 - t1).count());
        benchmark::DoNotOptimize(ours);
    }
    if (ours.dx != exact.dx || ours.dy != exact.dy || exact.dx != movedX || exact.dy != movedY) {
        state.SkipWithError("the guide search missed the exact minimum");
        return;
    }
    if (at.x - range != exact.dx || at.y - range != exact.dy)
        std::printf("note: OpenCV found (%d, %d)\n", at.x - range, at.y - range);
    nj::bench::recordRatio(state, oursTime, openCvTime, "opencv");
    lastRatio = nj::bench::median(oursEach) / nj::bench::median(openCvEach);
    state.counters["median_ratio"] = lastRatio;
}
BENCHMARK(BM_guideSearchVsOpenCv)->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace

int main(int argc, char** argv) {
    if (nj::bench::avx2OnlyRun()) {
        // The child: only the ratio matters to the parent.
        if (cv::checkHardwareSupport(CV_CPU_AVX_512F)) {
            std::printf("OpenCV still uses AVX-512\n");
            return 1;
        }
        if (!nj::bench::runBenchmarks(argc, argv)) return 1;
        std::printf("avx2_ratio=%.4f\n", lastRatio);
        return 0;
    }
    if (!nj::bench::runBenchmarks(argc, argv)) return 1;
    const char* units = nj::bench::machineHasAvx512() ? "AVX-512" : "AVX2 or less";
    std::printf(
        "Guide search / OpenCV matchTemplate time ratio, as this machine runs them (%s): %.2f "
        "(below 1: ours is faster; ours on 1 thread, OpenCV on %d; OpenCV warmed up; median of "
        "500)\n",
        units, lastRatio, openCvThreads);
    if (nj::bench::machineHasAvx512()) {
        const double avx2 =
            nj::bench::rerunAvx2Only("--benchmark_filter=BM_guideSearchVsOpenCv", "avx2_ratio");
        if (avx2 < 0) {
            std::printf("the AVX2-only run failed\n");
            return 1;
        }
        std::printf(
            "Guide search / OpenCV matchTemplate time ratio, both limited to AVX2 (OpenCV's "
            "AVX-512 "
            "switched off): %.2f (goal <= 1.0 on an AVX2 machine; 1 thread each)\n",
            avx2);
    } else {
        std::printf("This machine has no AVX-512: the ratio above is the AVX2 one (goal <= 1.0)\n");
    }
    return 0;
}
