// readFitsFile of a 4096 x 4096 32-bit file, measured in the same run
// against CFITSIO's fits_read_img of the same file: into a fresh image
// against a fresh buffer (as a file is opened), and into a kept image
// against a kept buffer (as a series is processed). Medians of the runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fitsio.h>

#include "bench/benchsupport.h"
#include "imagefiles/fitsreader.h"
#include "imagefiles/fitswriter.h"

namespace {

constexpr int side = 4096;

// A scratch folder holding one 32-bit file, removed at the end.
struct TestFile {
    // Without a scratch folder the constructor returns early and size stays 0, which compare()
    // takes as the sign that there is no file.
    TestFile() {
        dir = nj::bench::scratchDirectory();
        if (dir.empty()) return;
        path = dir + "/image.fit";
        std::vector<std::int32_t> plane(static_cast<std::size_t>(side) * side);
        for (std::size_t i = 0; i < plane.size(); ++i)
            plane[i] = static_cast<std::int32_t>(i * 2654435761u);
        nj::bench::QuietPrompts host;
        nj::imagefiles::writeFits32(plane.data(), side, side, path, {}, host);
        // The size on disk includes header and padding, so the raw read covers the same bytes as
        // the file that readFitsFile opens.
        size = std::filesystem::file_size(path);
    }
    ~TestFile() {
        // The error_code overload matters here: an exception leaving a destructor would end the
        // program.
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
    std::string dir, path;
    std::size_t size = 0;
};

// The reference: CFITSIO reads the whole image as 32-bit integers.
bool cfitsioRead(const std::string& path, int* pixels, std::size_t n) {
    fitsfile* file = nullptr;
    int status = 0, anyNull = 0;
    fits_open_file(&file, path.c_str(), READONLY, &status);
    fits_read_img(file, TINT, 1, static_cast<LONGLONG>(n), nullptr, pixels, &anyNull, &status);
    fits_close_file(file, &status);
    return status == 0;
}

double reusedRatio = 0;
double freshRatio = 0;

void compare(benchmark::State& state, bool fresh, double& ratio) {
    const TestFile file;
    if (file.size == 0) {
        state.SkipWithError("no test file");
        return;
    }
    nj::bench::QuietPrompts host;
    const std::size_t n = static_cast<std::size_t>(side) * side;
    std::vector<int> kept(n);
    nj::imagefiles::WorkingImage image;
    using clock = std::chrono::steady_clock;
    auto seconds = [](clock::duration d) { return std::chrono::duration<double>(d).count(); };
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        if (fresh) image = nj::imagefiles::WorkingImage();
        const auto t0 = clock::now();
        if (fresh) {
            // A new buffer of the image's size, as a reader of a new file
            // needs, left uninitialised as CFITSIO's callers do.
            const std::unique_ptr<int[]> pixels(new int[n]);
            if (!cfitsioRead(file.path, pixels.get(), n))
                state.SkipWithError("CFITSIO read failed");
            benchmark::DoNotOptimize(pixels.get());
        } else if (!cfitsioRead(file.path, kept.data(), n)) {
            state.SkipWithError("CFITSIO read failed");
        }
        const auto t1 = clock::now();
        if (!nj::imagefiles::readFitsFile(image, file.path, host, host))
            state.SkipWithError("read failed");
        const auto t2 = clock::now();
        benchmark::DoNotOptimize(image.planeRed.data());
        theirs.push_back(seconds(t1 - t0));
        ours.push_back(seconds(t2 - t1));
    }
    ratio = nj::bench::median(ours) / nj::bench::median(theirs);
    state.counters["ratio_vs_cfitsio"] = ratio;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size) * 2);
}

void BM_readFitsReusedImageVsCfitsio(benchmark::State& state) {
    compare(state, false, reusedRatio);
}
void BM_readFitsFreshImageVsCfitsio(benchmark::State& state) {
    compare(state, true, freshRatio);
}
BENCHMARK(BM_readFitsReusedImageVsCfitsio)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_readFitsFreshImageVsCfitsio)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (!nj::bench::runBenchmarks(argc, argv)) return 1;
    std::printf(
        "readFitsFile / CFITSIO fits_read_img wall time ratio: %.2f (fresh image and buffer, "
        "goal <= 1.5), %.2f (kept image and buffer); one thread each, medians of 10 runs\n",
        freshRatio, reusedRatio);
    return 0;
}
