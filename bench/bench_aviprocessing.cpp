// The video tools over 1000 frames of a 640 x 480 MJPEG AVI file: a fixed
// sum (each frame added from its bitmap into the sum, as the sum engine
// does) and the sharpest-10 search (each frame measured and ranked), as CPU
// time ratios to FFmpeg's bare decode of the same file on one thread in the
// same run; and the fixed sum on four worker threads as the sum engine runs
// it, as a wall time ratio to that decode (the sum must be the one-thread
// sum).
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "bench/ffmpegdecode.h"
#include "host/statuslog.h"
#include "stacking/avivideo.h"
#include "stacking/frameadd.h"
#include "stacking/framesum.h"
#include "stacking/sharpness.h"

namespace {

constexpr int frames = 1000;

class QuietLog : public nj::host::StatusLogSink {
  public:
    void statusLog(const std::string&) override {}
};

const std::string& mjpegFile() {
    static const std::string path = [] {
        const std::string dir = nj::bench::scratchDirectory();
        if (dir.empty()) return std::string();
        const std::string file = dir + "/mjpeg.avi";
        const std::string command =
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v " +
            std::to_string(frames) + " -c:v mjpeg -q:v 3 '" + file + "'";
        return std::system(command.c_str()) == 0 ? file : std::string();
    }();
    return path;
}

// The fixed sum's work: every frame read and added at no shift into the sum.
int fixedSum(const std::string& path, nj::imagefiles::Plane* result = nullptr) {
    QuietLog log;
    nj::stacking::AviVideo video(log);
    if (!video.open(path)) return -1;
    nj::imagefiles::Plane sum;
    nj::imagefiles::Plane* const sums[3] = {&sum, nullptr, nullptr};
    int added = 0;
    for (std::int64_t n = 0; n < video.length(); ++n) {
        const nj::sources::PackedBitmap* frame = video.read(n);
        if (!frame) continue;
        const int w = frame->header.width, h = frame->header.height;
        if (sum.empty()) sum.assign(static_cast<std::size_t>(w) * h, 0);
        added += nj::stacking::addFrameShifted(*frame, sums, false, w, h, 0, 0);
    }
    if (result) *result = std::move(sum);
    return added;
}

// The sharpest-10 search's work: every frame measured and ranked.
int sharpest(const std::string& path) {
    QuietLog log;
    nj::stacking::AviVideo video(log);
    if (!video.open(path)) return -1;
    nj::stacking::SharpnessList list(10, false);
    for (std::int64_t n = 0; n < video.length(); ++n)
        if (const nj::sources::PackedBitmap* frame = video.read(n))
            list.keepBest(nj::stacking::frameSharpness(*frame), static_cast<int>(n));
    return list.entries().front().index;
}

// Process CPU time: the machine is shared.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

template <class Work>
void versusBareDecode(benchmark::State& state, Work work) {
    const std::string& path = mjpegFile();
    if (path.empty()) {
        state.SkipWithError("the test file could not be made (is ffmpeg installed?)");
        return;
    }
    double ours = 0, reference = 0;
    for (auto _ : state) {
        const double t0 = cpuSeconds();
        benchmark::DoNotOptimize(nj::bench::bareFfmpegDecode(path));
        const double t1 = cpuSeconds();
        benchmark::DoNotOptimize(work(path));
        const double t2 = cpuSeconds();
        reference += t1 - t0;
        ours += t2 - t1;
        state.SetIterationTime(t2 - t1);
    }
    state.counters["frames"] = frames;
    state.counters["ratio_vs_ffmpeg_decode"] = ours / reference;
}

void BM_AviFixedSumMjpeg(benchmark::State& state) {
    versusBareDecode(state, [](const std::string& path) { return fixedSum(path); });
}
void BM_AviSharpest10Mjpeg(benchmark::State& state) {
    versusBareDecode(state, sharpest);
}

double wallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

constexpr int sumWorkers = 4;
double threadedRatio = 0;

void BM_AviFixedSumMjpegFourWorkers(benchmark::State& state) {
    const std::string& path = mjpegFile();
    if (path.empty()) {
        state.SkipWithError("the test file could not be made (is ffmpeg installed?)");
        return;
    }
    nj::imagefiles::Plane expected;
    fixedSum(path, &expected);
    const std::vector<nj::stacking::Registration> registrations(
        frames, nj::stacking::Registration{true, 0, 0});
    nj::stacking::FrameSumJob job;
    job.path = path;
    job.registrations = &registrations;
    job.width = 640;
    job.height = 480;
    std::vector<double> ours, reference;
    for (auto _ : state) {
        const double t0 = wallSeconds();
        benchmark::DoNotOptimize(nj::bench::bareFfmpegDecode(path));
        const double t1 = wallSeconds();
        nj::imagefiles::Plane sum(expected.size(), 0);
        nj::imagefiles::Plane* const sums[3] = {&sum, nullptr, nullptr};
        const nj::stacking::FrameSumResult result = nj::stacking::addFramesOnWorkers(
            job, sums, [](int, int) { return true; }, sumWorkers);
        const double t2 = wallSeconds();
        if (result.added != frames || sum != expected) {
            state.SkipWithError("the threaded sum differs from the one-thread sum");
            return;
        }
        reference.push_back(t1 - t0);
        ours.push_back(t2 - t1);
        state.SetIterationTime(t2 - t1);
    }
    threadedRatio = nj::bench::median(ours) / nj::bench::median(reference);
    state.counters["wall_ratio_vs_ffmpeg_one_thread"] = threadedRatio;
}

BENCHMARK(BM_AviFixedSumMjpegFourWorkers)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
double sharpestRatio = 0;

// The sharpest-10 search as the tool runs it on workers: measured on four
// threads, ranked in frame order; the ranking must be the one-thread one.
void BM_AviSharpest10MjpegFourWorkers(benchmark::State& state) {
    const std::string& path = mjpegFile();
    if (path.empty()) {
        state.SkipWithError("the test file could not be made (is ffmpeg installed?)");
        return;
    }
    const int expected = sharpest(path);
    std::vector<double> ours, reference;
    for (auto _ : state) {
        const double t0 = wallSeconds();
        benchmark::DoNotOptimize(nj::bench::bareFfmpegDecode(path));
        const double t1 = wallSeconds();
        const nj::stacking::FrameMeasureResult measured = nj::stacking::measureFramesOnWorkers(
            path, 0, frames, nj::stacking::frameSharpness, [](int, int) { return true; },
            sumWorkers);
        nj::stacking::SharpnessList list(10, false);
        for (int i = 0; i < frames; ++i)
            if (measured.frames[i].state == nj::stacking::FrameMeasure::measured)
                list.keepBest(measured.frames[i].sharpness, i);
        const double t2 = wallSeconds();
        if (list.entries().front().index != expected) {
            state.SkipWithError("the threaded ranking differs from the one-thread ranking");
            return;
        }
        reference.push_back(t1 - t0);
        ours.push_back(t2 - t1);
        state.SetIterationTime(t2 - t1);
    }
    sharpestRatio = nj::bench::median(ours) / nj::bench::median(reference);
    state.counters["wall_ratio_vs_ffmpeg_one_thread"] = sharpestRatio;
}

BENCHMARK(BM_AviSharpest10MjpegFourWorkers)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AviFixedSumMjpeg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AviSharpest10Mjpeg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!nj::bench::runBenchmarks(argc, argv)) return 1;
    std::printf(
        "fixed sum on %d worker threads / FFmpeg decode on 1 thread: wall time ratio %.2f "
        "(goal <= 0.5; medians of 5 runs; identical to the one-thread sum)\n",
        sumWorkers, threadedRatio);
    std::printf(
        "sharpest 10 on %d worker threads / FFmpeg decode on 1 thread: wall time ratio %.2f "
        "(goal <= 0.5; medians of 5 runs; the one-thread ranking)\n",
        sumWorkers, sharpestRatio);
    return 0;
}
