// The video recorder: the sky simulator's planet streamed at 300 frames a
// second into a SER file on this machine's disk (frames per second written,
// frames dropped), and the recorder's own CPU time per frame against a
// plain copy-and-write of the same frames.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "bench/benchsupport.h"
#include "sources/planetsimulator.h"
#include "sources/videorecorder.h"

namespace {

using nj::sources::PlanetParameters;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

PlanetParameters planet(int width, int height, int depth) {
    PlanetParameters p;
    p.enabled = true;
    p.width = width;
    p.height = height;
    p.pixelDepth = depth;
    p.frameRateHz = 300;
    return p;
}

// Two seconds of the stream at 300 fps to disk.
void streamToDisk(benchmark::State& state, const PlanetParameters& p) {
    const std::string dir = nj::bench::scratchDirectory();
    double fps = 0, dropped = 0, written = 0;
    for (auto _ : state) {
        nj::sources::PlanetStream stream(p);
        nj::sources::RecordingFile file;
        file.path = dir + "/stream.ser";
        std::filesystem::remove(file.path);
        auto target = nj::sources::openRecordingTarget(file, stream.streamLayout());
        nj::sources::RecorderLimits limits;
        limits.maxFrames = 600;
        nj::sources::VideoRecorder recorder(std::move(target), stream.streamLayout(), limits);
        stream.startStream(recorder);
        while (!recorder.over()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stream.stopStream();
        recorder.finish();
        const auto c = recorder.counts();
        const double span = static_cast<double>(c.lastTicks - c.firstTicks) / 1e7;
        fps = span > 0 ? (c.written - 1) / span : 0;
        dropped = static_cast<double>(c.dropped);
        written = static_cast<double>(c.written);
    }
    state.counters["fps_to_disk"] = fps;
    state.counters["frames_written"] = written;
    state.counters["frames_dropped"] = dropped;
    std::filesystem::remove_all(dir);
}

// The recorder's CPU per frame (the copy into the queue on the camera's
// thread, the write on its own) against memcpy plus write(2) of the same
// frames on one thread, both as fast as they go.
void recorderCpu(benchmark::State& state, const PlanetParameters& p) {
    const std::string dir = nj::bench::scratchDirectory();
    const nj::sources::PlanetRenderer renderer(p);
    const auto layout = renderer.layout();
    std::vector<std::uint8_t> frame(layout.frameBytes()), copy(frame.size());
    renderer.render(7, frame.data());
    constexpr int frames = 500;
    double ours = 0, reference = 0, droppedTotal = 0;
    for (auto _ : state) {
        nj::sources::RecordingFile file;
        file.path = dir + "/cpu.ser";
        std::filesystem::remove(file.path);
        double start = cpuSeconds();
        {
            nj::sources::VideoRecorder recorder(nj::sources::openRecordingTarget(file, layout),
                                                layout, {});
            for (int n = 0; n < frames; ++n) {
                recorder.onFrame({frame.data(), frame.size(), 638000000000000000 + n * 33333,
                                  static_cast<std::uint64_t>(n)});
                // The camera's pace at 300 fps leaves the writer time; here the
                // frames come as fast as possible, so give way now and then.
                if (n % 8 == 7) std::this_thread::yield();
            }
            recorder.finish();
            droppedTotal += static_cast<double>(recorder.counts().dropped);
        }
        ours += cpuSeconds() - start;
        start = cpuSeconds();
        const int fd = ::open((dir + "/plain.raw").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (int n = 0; n < frames; ++n) {
            std::memcpy(copy.data(), frame.data(), frame.size());
            if (::write(fd, copy.data(), copy.size()) < 0) break;
        }
        ::fsync(fd);
        ::close(fd);
        reference += cpuSeconds() - start;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["recorder_cpu_ms_per_frame"] = ours / runs / frames * 1e3;
    state.counters["memcpy_write_cpu_ms_per_frame"] = reference / runs / frames * 1e3;
    state.counters["ours_over_memcpy_write"] = ours / reference;
    state.counters["frames_dropped"] = droppedTotal / runs;
    std::filesystem::remove_all(dir);
}

void BM_StreamToDisk640x480x8(benchmark::State& s) {
    streamToDisk(s, planet(640, 480, 8));
}
void BM_StreamToDisk320x240x16(benchmark::State& s) {
    streamToDisk(s, planet(320, 240, 16));
}
void BM_RecorderCpu640x480x8(benchmark::State& s) {
    recorderCpu(s, planet(640, 480, 8));
}
void BM_RecorderCpu320x240x16(benchmark::State& s) {
    recorderCpu(s, planet(320, 240, 16));
}

BENCHMARK(BM_StreamToDisk640x480x8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamToDisk320x240x16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecorderCpu640x480x8)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecorderCpu320x240x16)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return nj::bench::runBenchmarks(argc, argv) ? 0 : 1;
}
