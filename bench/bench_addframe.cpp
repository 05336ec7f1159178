// Decoding and adding a full-HD 24-bit scratch-file frame, measured against
// a memcpy of the same number of bytes in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "capture/dibframe.h"
#include "capture/imageops.h"

namespace {

using nj::capture::DibFrame;
using nj::capture::WorkingImage;

constexpr int width = 1920;
constexpr int height = 1080;

DibFrame fullHdFrame() {
    DibFrame frame;
    frame.width = width;
    frame.height = height;
    frame.bitsPerPixel = 24;
    frame.pixels.resize(std::size_t(width) * height * 3);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        frame.pixels[i] = static_cast<std::uint8_t>(i * 31 + i / 7);
    }
    return frame;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void addFrame(benchmark::State& state, bool colour) {
    WorkingImage image;
    image.imageWidth = width;
    image.imageHeight = height;
    image.colourImages = colour;
    if (nj::capture::allocateImage(image, false) != nj::capture::AllocFailure::none) {
        state.SkipWithError("allocation failed");
        return;
    }
    nj::capture::clearImage(image, false);
    const DibFrame frame = fullHdFrame();
    std::vector<std::uint8_t> copy(frame.pixels.size());

    // The reference copy runs right after each frame, so both see the same
    // machine load; it is kept out of the reported time.
    std::int64_t rounds = 0;
    double addSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        nj::capture::addDibFrame(image, frame);
        benchmark::DoNotOptimize(image.planeRed.data());
        addSeconds += secondsSince(start);

        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), frame.pixels.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        copySeconds += secondsSince(start);
        state.ResumeTiming();
        ++rounds;
    }
    state.SetBytesProcessed(rounds * std::int64_t(frame.pixels.size()));
    state.counters["ratio_vs_memcpy"] = copySeconds > 0 ? addSeconds / copySeconds : 0;
}

void BM_AddDibFrameMono(benchmark::State& state) {
    addFrame(state, false);
}
void BM_AddDibFrameColour(benchmark::State& state) {
    addFrame(state, true);
}

BENCHMARK(BM_AddDibFrameMono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddDibFrameColour)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
