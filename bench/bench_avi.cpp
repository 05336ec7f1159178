// Decoding and brightness-scanning 1000 frames of a 640 x 480 AVI file
// (the brightest-frame scan of a capture), as a ratio to FFmpeg's bare decode of the
// same file in the same run. Two files: uncompressed 24-bit from our writer
// and MJPEG from the ffmpeg command.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "bench/ffmpegdecode.h"
#include "capture/avicapture.h"
#include "capture/imageops.h"
#include "sources/avifilewriter.h"

namespace {

constexpr int width = 640;
constexpr int height = 480;
constexpr int frames = 1000;

class BenchFiles {
  public:
    BenchFiles() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "nj-bench-avi-XXXXXX").string();
        if (mkdtemp(pattern.data())) dir_ = pattern;
    }
    ~BenchFiles() {
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    const std::string& uncompressed() {
        if (uncompressed_.empty()) uncompressed_ = writeUncompressed();
        return uncompressed_;
    }
    const std::string& mjpeg() {
        if (mjpeg_.empty()) {
            const std::string path = (dir_ / "mjpeg.avi").string();
            const std::string command =
                "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v " +
                std::to_string(frames) + " -c:v mjpeg -q:v 3 '" + path + "'";
            if (std::system(command.c_str()) == 0) mjpeg_ = path;
        }
        return mjpeg_;
    }

  private:
    std::string writeUncompressed() {
        const std::string path = (dir_ / "raw.avi").string();
        nj::sources::AviFilePtr file = nj::sources::CreateAviFile(path);
        if (!file) return {};
        nj::sources::AviStreamHeader header;
        header.rate = 30;
        nj::sources::BitmapInfoHeader format;
        format.width = width;
        format.height = height;
        format.sizeImage = width * height * 3;
        if (nj::sources::CreateStream(*file, header) != nj::sources::AviStatus::ok ||
            nj::sources::SetFormat(*file, format) != nj::sources::AviStatus::ok)
            return {};
        std::vector<std::uint8_t> pixels(format.sizeImage);
        for (int f = 0; f < frames; ++f) {
            for (std::size_t i = 0; i < pixels.size(); ++i)
                pixels[i] =
                    static_cast<std::uint8_t>((i / 3 + static_cast<std::size_t>(f) * 5) % 251);
            if (nj::sources::WriteFrame(*file, f, pixels) != nj::sources::AviStatus::ok) return {};
        }
        return nj::sources::ReleaseFile(file) == nj::sources::AviStatus::ok ? path : std::string();
    }

    std::filesystem::path dir_;
    std::string uncompressed_;
    std::string mjpeg_;
};

BenchFiles& files() {
    static BenchFiles instance;
    return instance;
}

// Ours: the brightest-frame scan of the capture code, which reads every
// frame as a bitmap, sums its bytes and keeps the brightest in the planes.
bool brightnessScan(const std::string& path) {
    static nj::bench::QuietPrompts prompts;
    static nj::imagefiles::WorkingImage image = [] {
        nj::imagefiles::WorkingImage made;
        made.imageWidth = width;
        made.imageHeight = height;
        made.colourImages = true;
        nj::capture::allocateImage(made, false);
        return made;
    }();
    return nj::capture::loadBrightestAviFrame(prompts, path, image);
}

// Process CPU time: the machine is shared, and wall time would charge other
// processes to whichever pass ran beside them. File reads count as system
// time on both sides.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void scanVersusBareDecode(benchmark::State& state, const std::string& path) {
    if (path.empty()) {
        state.SkipWithError("the test file could not be made (is ffmpeg installed?)");
        return;
    }
    double oursSeconds = 0;
    double referenceSeconds = 0;
    for (auto _ : state) {
        const double t0 = cpuSeconds();
        benchmark::DoNotOptimize(nj::bench::bareFfmpegDecode(path));
        const double t1 = cpuSeconds();
        benchmark::DoNotOptimize(brightnessScan(path));
        const double t2 = cpuSeconds();
        const double ours = t2 - t1;
        referenceSeconds += t1 - t0;
        oursSeconds += ours;
        state.SetIterationTime(ours);
    }
    state.counters["frames"] = frames;
    state.counters["ratio_vs_ffmpeg_decode"] = oursSeconds / referenceSeconds;
}

void BM_AviScanUncompressed(benchmark::State& state) {
    scanVersusBareDecode(state, files().uncompressed());
}

void BM_AviScanMjpeg(benchmark::State& state) {
    scanVersusBareDecode(state, files().mjpeg());
}

BENCHMARK(BM_AviScanUncompressed)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AviScanMjpeg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return nj::bench::runBenchmarks(argc, argv) ? 0 : 1;
}
