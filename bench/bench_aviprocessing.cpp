// The video tools over 1000 frames of a 640 x 480 MJPEG AVI file: a fixed
// sum (each frame added from its bitmap into the sum, as the sum engine
// does) and the sharpest-10 search (each frame measured and ranked), on one
// thread and on four worker threads as the tools run them (the four-thread
// sum must be the one-thread sum, the ranking the one-thread ranking).
// Two references are measured in every iteration of the same run:
// - the command `ffmpeg -threads 1 -i f.avi -f rawvideo -pix_fmt bgr24 -f
//   null -` run as a child process (wall time): the goal's reference;
// - FFmpeg's bare decode on one thread inside this process (its libraries,
//   no conversion to BGR): wall time, and CPU time for the one-thread
//   tools.
// The ratios are of the medians of the iterations.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
constexpr int sumWorkers = 4;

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

// The fixed sum on worker threads, as the sum engine runs it.
nj::imagefiles::Plane fixedSumOnWorkers(const std::string& path, std::size_t pixels) {
    static const std::vector<nj::stacking::Registration> registrations(
        frames, nj::stacking::Registration{true, 0, 0});
    nj::stacking::FrameSumJob job;
    job.path = path;
    job.registrations = &registrations;
    job.width = 640;
    job.height = 480;
    nj::imagefiles::Plane sum(pixels, 0);
    nj::imagefiles::Plane* const sums[3] = {&sum, nullptr, nullptr};
    const nj::stacking::FrameSumResult result = nj::stacking::addFramesOnWorkers(
        job, sums, [](int, int) { return true; }, sumWorkers);
    if (result.added != frames) sum.clear();
    return sum;
}

// The sharpest-10 search's work: every frame measured and ranked; the
// sharpest frame.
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

// The same measured on worker threads, ranked in frame order.
int sharpestOnWorkers(const std::string& path) {
    const nj::stacking::FrameMeasureResult measured = nj::stacking::measureFramesOnWorkers(
        path, 0, frames, nj::stacking::frameSharpness, [](int, int) { return true; }, sumWorkers);
    nj::stacking::SharpnessList list(10, false);
    for (int i = 0; i < frames; ++i)
        if (measured.frames[i].state == nj::stacking::FrameMeasure::measured)
            list.keepBest(measured.frames[i].sharpness, i);
    return list.entries().front().index;
}

double wallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Process CPU time.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Ratios {
    const char* what = "";
    int threads = 1;
    double commandWall = 0;   // ours / the ffmpeg command, wall
    double decodeWall = 0;    // ours / the in-process decode, wall
    double decodeCpu = 0;     // ours / the in-process decode, CPU
    double commandCpuMs = 0;  // the command's own times, for the record
    double commandWallMs = 0;
};
std::vector<Ratios> results;

// Times ours and both references in every iteration; work returns whether
// its result is the expected one.
void versusFfmpeg(benchmark::State& state, const char* what, int threads,
                  const std::function<bool(const std::string&)>& work) {
    const std::string& path = mjpegFile();
    if (path.empty()) {
        state.SkipWithError("the test file could not be made (is ffmpeg installed?)");
        return;
    }
    std::vector<double> oursWall, oursCpu, commandWall, commandCpu, decodeWall, decodeCpu;
    for (auto _ : state) {
        const nj::bench::CommandRun command = nj::bench::ffmpegCommandDecode(path);
        if (!command.ok) {
            state.SkipWithError("the ffmpeg command failed");
            return;
        }
        const double w0 = wallSeconds(), c0 = cpuSeconds();
        benchmark::DoNotOptimize(nj::bench::bareFfmpegDecode(path));
        const double w1 = wallSeconds(), c1 = cpuSeconds();
        const bool right = work(path);
        const double w2 = wallSeconds(), c2 = cpuSeconds();
        if (!right) {
            state.SkipWithError("the result differs from the one-thread result");
            return;
        }
        commandWall.push_back(command.wallSeconds);
        commandCpu.push_back(command.cpuSeconds);
        decodeWall.push_back(w1 - w0);
        decodeCpu.push_back(c1 - c0);
        oursWall.push_back(w2 - w1);
        oursCpu.push_back(c2 - c1);
        state.SetIterationTime(w2 - w1);
    }
    using nj::bench::median;
    Ratios r{what, threads};
    r.commandWall = median(oursWall) / median(commandWall);
    r.decodeWall = median(oursWall) / median(decodeWall);
    r.decodeCpu = median(oursCpu) / median(decodeCpu);
    r.commandCpuMs = 1000 * median(commandCpu);
    r.commandWallMs = 1000 * median(commandWall);
    state.counters["frames"] = frames;
    state.counters["wall_vs_ffmpeg_command"] = r.commandWall;
    state.counters["wall_vs_inprocess_decode"] = r.decodeWall;
    state.counters["cpu_vs_inprocess_decode"] = r.decodeCpu;
    results.push_back(r);
}

void BM_AviFixedSumMjpegFourWorkers(benchmark::State& state) {
    nj::imagefiles::Plane expected;
    fixedSum(mjpegFile(), &expected);
    versusFfmpeg(state, "fixed sum", sumWorkers, [&](const std::string& path) {
        return fixedSumOnWorkers(path, expected.size()) == expected;
    });
}

void BM_AviSharpest10MjpegFourWorkers(benchmark::State& state) {
    const int expected = sharpest(mjpegFile());
    versusFfmpeg(state, "sharpest 10", sumWorkers,
                 [&](const std::string& path) { return sharpestOnWorkers(path) == expected; });
}

void BM_AviFixedSumMjpeg(benchmark::State& state) {
    versusFfmpeg(state, "fixed sum", 1,
                 [](const std::string& path) { return fixedSum(path) == frames; });
}

void BM_AviSharpest10Mjpeg(benchmark::State& state) {
    versusFfmpeg(state, "sharpest 10", 1,
                 [](const std::string& path) { return sharpest(path) >= 0; });
}

BENCHMARK(BM_AviFixedSumMjpegFourWorkers)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AviSharpest10MjpegFourWorkers)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AviFixedSumMjpeg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AviSharpest10Mjpeg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!nj::bench::runBenchmarks(argc, argv)) return 1;
    for (const Ratios& r : results) {
        std::printf(
            "%s on %d thread%s / `ffmpeg -threads 1 -i f.avi -f rawvideo -pix_fmt bgr24 -f null -` "
            "(a child process: %.0f ms CPU in %.0f ms wall): wall time ratio %.2f%s\n",
            r.what, r.threads, r.threads == 1 ? "" : "s", r.commandCpuMs, r.commandWallMs,
            r.commandWall, r.threads == sumWorkers ? " (goal <= 0.5; the one-thread result)" : "");
        std::printf(
            "%s on %d thread%s / FFmpeg's decode on 1 thread in this process: wall time ratio "
            "%.2f, CPU time ratio %.2f\n",
            r.what, r.threads, r.threads == 1 ? "" : "s", r.decodeWall, r.decodeCpu);
    }
    std::printf("medians of the iterations of each benchmark\n");
    return 0;
}
