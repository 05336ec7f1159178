// The video tools over 1000 frames of a 640 x 480 MJPEG AVI file: a fixed
// sum (each frame added from its bitmap into the sum, as the sum engine does) and the sharpest-10
// search (each frame measured and ranked), as ratios to FFmpeg's bare
// decode of the same file in the same run.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/benchsupport.h"
#include "bench/ffmpegdecode.h"
#include "host/statuslog.h"
#include "stacking/avivideo.h"
#include "stacking/frameadd.h"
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
int fixedSum(const std::string& path) {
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
    versusBareDecode(state, fixedSum);
}
void BM_AviSharpest10Mjpeg(benchmark::State& state) {
    versusBareDecode(state, sharpest);
}

BENCHMARK(BM_AviFixedSumMjpeg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AviSharpest10Mjpeg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return nj::bench::runBenchmarks(argc, argv) ? 0 : 1;
}
