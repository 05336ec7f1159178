// A fixed sum of 100 FITS files of 1392 x 1040 16-bit pixels, as the
// combining engine adds them (read one file, add it into the 32-bit sum),
// against Siril's "stack ... sum" on the same page-cached files, measured in
// the same run. Our sum is checked against the known pixel values.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "imagefiles/fits16.h"
#include "imagefiles/fitsloader.h"
#include "stacking/sumkernels.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int width = 1392;
constexpr int height = 1040;
constexpr int files = 100;

// Prompts that only print, and the clock the reader needs for files without a date.
using QuietHost = nj::bench::QuietPrompts;

std::int32_t pixel(int file, std::size_t i) {
    const std::uint32_t hash = static_cast<std::uint32_t>(i) * 2654435761u + file * 40503u;
    return static_cast<std::int32_t>((hash >> 17) % 30000);
}

// The series in a scratch folder, named as Siril expects a sequence.
struct Series {
    fs::path dir = fs::temp_directory_path() / "nj_bench_combine";
    std::vector<std::string> paths;
    Series() {
        fs::remove_all(dir);
        fs::create_directories(dir);
        QuietHost host;
        nj::imagefiles::WorkingImage image;
        image.imageWidth = width;
        image.imageHeight = height;
        image.planeRed.resize(static_cast<std::size_t>(width) * height);
        for (int f = 1; f <= files; ++f) {
            for (std::size_t i = 0; i < image.planeRed.size(); ++i) image.planeRed[i] = pixel(f, i);
            char name[32];
            std::snprintf(name, sizeof name, "img_%05d.fit", f);
            paths.push_back((dir / name).string());
            nj::imagefiles::saveFits16Script(image, paths.back(), host);
        }
        // Into the page cache, so that both sides read from memory.
        std::vector<char> buffer(1 << 20);
        for (const std::string& path : paths) {
            std::ifstream in(path, std::ios::binary);
            while (in.read(buffer.data(), buffer.size())) {
            }
        }
    }
    ~Series() { fs::remove_all(dir); }
};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double childrenSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec * 1e-6;
}

// Runs siril-cli on a script in the series folder; false when it cannot run.
bool runSiril(const Series& series, const std::string& script) {
    const fs::path scriptPath = series.dir / "bench.ssf";
    std::ofstream(scriptPath) << script;
    const std::string dir = series.dir.string();
    const std::string scriptText = scriptPath.string();
    const char* argv[] = {"siril-cli", "-d", dir.c_str(), "-s", scriptText.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, "siril-cli", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char* sirilStack =
    "requires 1.0.0\n"
    "setext fit\n"
    "stack img_ sum -out=siril_sum\n";
const char* sirilStartOnly =
    "requires 1.0.0\n"
    "setext fit\n";

double lastCpuRatio = 0, lastWallRatio = 0;
bool sirilRan = false;

void BM_fixedSumVsSiril(benchmark::State& state) {
    const Series series;
    QuietHost host;
    using wall = std::chrono::steady_clock;
    double oursCpu = 0, oursWall = 0, sirilCpu = 0, sirilWall = 0;
    std::vector<std::int32_t> sum;
    for (auto _ : state) {
        // Ours: one file at a time into the sum.
        const double c0 = threadSeconds();
        const auto w0 = wall::now();
        sum.assign(static_cast<std::size_t>(width) * height, 0);
        nj::imagefiles::WorkingImage image;
        for (const std::string& path : series.paths) {
            if (!nj::imagefiles::loadFitsImage(image, path, host, host)) {
                state.SkipWithError("a file of the series could not be read");
                return;
            }
            nj::stacking::addShiftedPlane(sum.data(), image.planeRed.data(), width, height, 0, 0);
        }
        oursCpu += threadSeconds() - c0;
        oursWall += std::chrono::duration<double>(wall::now() - w0).count();

        // Siril: the same files as a sequence, less the program's own start.
        const double s0 = childrenSeconds();
        const auto sw0 = wall::now();
        sirilRan = runSiril(series, sirilStack);
        const double s1 = childrenSeconds();
        const auto sw1 = wall::now();
        runSiril(series, sirilStartOnly);
        const double s2 = childrenSeconds();
        const auto sw2 = wall::now();
        // Siril's sequence file and result go, so that each run starts alike.
        fs::remove(series.dir / "img_.seq");
        fs::remove(series.dir / "siril_sum.fit");
        sirilCpu += (s1 - s0) - (s2 - s1);
        sirilWall += std::chrono::duration<double>(sw1 - sw0).count() -
                     std::chrono::duration<double>(sw2 - sw1).count();
    }
    for (std::size_t i = 0; i < sum.size(); i += 9973) {
        std::int64_t expected = 0;
        for (int f = 1; f <= files; ++f) expected += pixel(f, i);
        if (sum[i] != expected) {
            state.SkipWithError("the sum is wrong");
            return;
        }
    }
    state.counters["ours_cpu_s"] = oursCpu / state.iterations();
    state.counters["ours_wall_s"] = oursWall / state.iterations();
    if (!sirilRan) {
        std::printf("siril-cli could not stack the series here; no Siril figures\n");
        return;
    }
    state.counters["siril_cpu_s"] = sirilCpu / state.iterations();
    state.counters["siril_wall_s"] = sirilWall / state.iterations();
    lastCpuRatio = oursCpu / sirilCpu;
    lastWallRatio = oursWall / sirilWall;
}
BENCHMARK(BM_fixedSumVsSiril)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    if (!nj::bench::runBenchmarks(argc, argv)) return 1;
    if (sirilRan) {
        std::printf(
            "fixed sum / Siril stack sum: CPU time ratio %.2f, wall time ratio %.2f "
            "(below 1: ours is faster; Siril's start-up is subtracted)\n",
            lastCpuRatio, lastWallRatio);
    }
    return 0;
}
