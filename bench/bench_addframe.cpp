// Decoding and adding a full-HD 24-bit scratch-file frame, measured against
// a plain loop of the same rule (sum or split the channels into the planes,
// keep a copy of the frame) that the compiler vectorises for this machine,
// in the same run. The two must leave the same planes.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/addframereference.h"
#include "bench/benchsupport.h"
#include "capture/imageops.h"
#include "imagefiles/dibframe.h"

namespace {

using nj::imagefiles::DibFrame;
using nj::imagefiles::WorkingImage;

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

// Process CPU time: the machine is shared, and wall time would charge other
// processes to whichever loop ran beside them. Work spread over threads
// counts in full.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

WorkingImage fullHdImage(bool colour) {
    WorkingImage image;
    image.imageWidth = width;
    image.imageHeight = height;
    image.colourImages = colour;
    if (nj::capture::allocateImage(image, false) == nj::capture::AllocFailure::none)
        nj::capture::clearImage(image, false);
    return image;
}

void addReference(WorkingImage& image, const DibFrame& frame) {
    if (image.colourImages) {
        nj::bench::referenceAddColour24(frame.pixels.data(), width, height, image.planeRed.data(),
                                        image.planeGreen.data(), image.planeBlue.data(),
                                        image.frameBuffer.data());
    } else {
        nj::bench::referenceAddMono24(frame.pixels.data(), width, height, image.planeRed.data(),
                                      image.frameBuffer.data());
    }
}

bool samePlanes(const WorkingImage& a, const WorkingImage& b) {
    for (int c = 0; c < a.channelCount(); ++c)
        if (a.plane(c) != b.plane(c)) return false;
    return true;
}

double ratios[2] = {0, 0};

void addFrame(benchmark::State& state, bool colour) {
    WorkingImage ours = fullHdImage(colour);
    WorkingImage reference = fullHdImage(colour);
    if (ours.planeRed.empty() || reference.planeRed.empty()) {
        state.SkipWithError("allocation failed");
        return;
    }
    const DibFrame frame = fullHdFrame();

    // The reference runs right after each frame, so both see the same
    // machine load; it is kept out of the reported time.
    double oursSeconds = 0;
    double referenceSeconds = 0;
    for (auto _ : state) {
        double start = cpuSeconds();
        nj::capture::addDibFrame(ours, frame);
        benchmark::DoNotOptimize(ours.planeRed.data());
        benchmark::ClobberMemory();
        oursSeconds += cpuSeconds() - start;

        state.PauseTiming();
        start = cpuSeconds();
        addReference(reference, frame);
        benchmark::DoNotOptimize(reference.planeRed.data());
        benchmark::ClobberMemory();
        referenceSeconds += cpuSeconds() - start;
        state.ResumeTiming();
    }
    if (!samePlanes(ours, reference) || ours.frameBuffer != reference.frameBuffer) {
        state.SkipWithError("the capture code and the plain loop disagree");
        return;
    }
    const double ratio = referenceSeconds > 0 ? oursSeconds / referenceSeconds : 0;
    ratios[colour ? 1 : 0] = ratio;
    state.SetBytesProcessed(state.iterations() * std::int64_t(frame.pixels.size()));
    state.counters["ratio_vs_plain_loop"] = ratio;
    state.counters["ours_ms"] = 1000 * oursSeconds / static_cast<double>(state.iterations());
    state.counters["plain_ms"] = 1000 * referenceSeconds / static_cast<double>(state.iterations());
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

int main(int argc, char** argv) {
    if (!nj::bench::runBenchmarks(argc, argv)) return 1;
    std::printf("addFrame / plain loop CPU time ratio: %.2f (mono), %.2f (colour)\n", ratios[0],
                ratios[1]);
    return 0;
}
