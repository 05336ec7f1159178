// writeFits32 of a 4096 x 4096 image, which ends with the data on disk,
// against write() + fsync() of the same number of bytes to the same folder
// (wall time), and its CPU time against a plain write() of them, measured
// in the same run; medians of the runs. writeFits32 writes a file this
// large past the page cache (O_DIRECT) where the file system allows it;
// the references go through the cache.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "imagefiles/fitscard.h"
#include "imagefiles/fitswriter.h"

namespace {

using nj::bench::QuietPrompts;

constexpr int side = 4096;

using nj::bench::scratchDirectory;

void rawWrite(const std::string& path, const std::vector<char>& bytes, bool sync) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (sync) ::fsync(fd);
    ::close(fd);
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double wallRatio = 0, cpuRatio = 0;

void BM_writeFits32VsRawWrite(benchmark::State& state) {
    const std::string dir = scratchDirectory();
    if (dir.empty()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    std::vector<std::int32_t> plane(static_cast<std::size_t>(side) * side);
    for (std::size_t i = 0; i < plane.size(); ++i)
        plane[i] = static_cast<std::int32_t>(i * 2654435761u);
    const nj::imagefiles::FitsHeaderInfo info;
    // The same size as the FITS file: one header record and the padded data.
    const std::vector<char> raw(
        2880 + plane.size() * 4 + nj::imagefiles::fitsDataPadding(plane.size() * 4), 1);
    QuietPrompts prompts;
    using clock = std::chrono::steady_clock;
    auto seconds = [](clock::duration d) { return std::chrono::duration<double>(d).count(); };
    std::vector<double> fitsWall, syncedWall, fitsCpu, plainCpu;
    for (auto _ : state) {
        const auto t0 = clock::now();
        rawWrite(dir + "/synced.bin", raw, true);
        const auto t1 = clock::now();
        const double c1 = threadSeconds();
        nj::imagefiles::writeFits32(plane.data(), side, side, dir + "/image.fit", info, prompts);
        const double c2 = threadSeconds();
        const auto t2 = clock::now();
        rawWrite(dir + "/plain.bin", raw, false);
        const double c3 = threadSeconds();
        syncedWall.push_back(seconds(t1 - t0));
        fitsWall.push_back(seconds(t2 - t1));
        fitsCpu.push_back(c2 - c1);
        plainCpu.push_back(c3 - c2);
    }
    using nj::bench::median;
    wallRatio = median(fitsWall) / median(syncedWall);
    cpuRatio = median(fitsCpu) / median(plainCpu);
    state.counters["wall_vs_synced_write"] = wallRatio;
    state.counters["cpu_vs_plain_write"] = cpuRatio;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(raw.size()) * 3);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(BM_writeFits32VsRawWrite)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (!nj::bench::runBenchmarks(argc, argv)) return 1;
    std::printf(
        "writeFits32 / write() + fsync() wall time ratio: %.2f (goal <= 1.1); CPU time / plain "
        "write(): %.2f (goal <= 1.2); 1 thread each (thread CPU time), medians of 10 runs\n",
        wallRatio, cpuRatio);
    return 0;
}
