// readFitsFile of a 4096 x 4096 32-bit file against a plain read() of the
// same file into memory, measured in the same run. The image is kept from
// one load to the next, as when a series of files is processed; a second
// benchmark loads into a fresh image every time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

// The caller sets the amount to read through the size of bytes. The result is true only when the
// buffer was filled completely.
bool rawRead(const std::string& path, std::vector<char>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // read() may deliver less than asked for, so the loop carries on at the new offset. A
        // return of 0 means end of file.
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == bytes.size();
}

double reusedRatio = 0;
double freshRatio = 0;

void compare(benchmark::State& state, bool freshImage, double& ratio) {
    const TestFile file;
    if (file.size == 0) {
        state.SkipWithError("no test file");
        return;
    }
    nj::bench::QuietPrompts host;
    // Allocated and zero-filled before the loop, so the raw side never pays for obtaining memory
    // during the timings.
    std::vector<char> raw(file.size);
    // Lives outside the loop, so with freshImage false each load after the first finds the image
    // left by the one before.
    nj::imagefiles::WorkingImage image;
    using clock = std::chrono::steady_clock;
    clock::duration fitsTime{}, rawTime{};
    for (auto _ : state) {
        // Replaced before t0: releasing the old planes is not timed, while memory the load itself
        // obtains is.
        if (freshImage) image = nj::imagefiles::WorkingImage();
        const auto t0 = clock::now();
        rawRead(file.path, raw);
        const auto t1 = clock::now();
        if (!nj::imagefiles::readFitsFile(image, file.path, host, host))
            state.SkipWithError("read failed");
        const auto t2 = clock::now();
        benchmark::DoNotOptimize(raw.data());
        benchmark::DoNotOptimize(image.planeRed.data());
        rawTime += t1 - t0;
        fitsTime += t2 - t1;
    }
    // Written through the reference into the caller's global, so main can print both results after
    // the benchmarks end. A value of 1 would match the bare read.
    ratio = std::chrono::duration<double>(fitsTime).count() /
            std::chrono::duration<double>(rawTime).count();
    state.counters["ratio_vs_raw_read"] = ratio;
    // Each iteration reads the file twice, once on each side.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size) * 2);
}

void BM_readFitsReusedImageVsRawRead(benchmark::State& state) {
    compare(state, false, reusedRatio);
}
void BM_readFitsFreshImageVsRawRead(benchmark::State& state) {
    compare(state, true, freshRatio);
}
BENCHMARK(BM_readFitsReusedImageVsRawRead)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_readFitsFreshImageVsRawRead)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (!nj::bench::runBenchmarks(argc, argv)) return 1;
    std::printf("readFitsFile / raw read ratio: %.2f (image kept), %.2f (fresh image)\n",
                reusedRatio, freshRatio);
    return 0;
}
