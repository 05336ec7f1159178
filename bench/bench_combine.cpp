// A fixed sum of 100 FITS files of 1392 x 1040 16-bit pixels through the
// combining engine (CombineImages, as the menu command runs it), measured in
// the same run against
//  - Siril's "stack ... sum" on the same page-cached files, both on every
//    processor, Siril with its own default (all of them), not pinned, its
//    start-up subtracted: wall time;
//  - a CFITSIO loop (fits_read_img into a buffer, add into the sum) on one
//    thread against the engine held to one thread: CPU time.
// Each figure is the median of the runs. Our sum is checked against the
// known pixel values.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fitsio.h>

#include <algorithm>
#include <thread>

#include "app/console/consolehost.h"
#include "bench/benchsupport.h"
#include "imagefiles/fits16.h"
#include "imagefiles/fitsloader.h"
#include "stacking/combine.h"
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

// The window the engine asks: the series for the file dialog, no name for
// the save dialog, no log.
class SeriesHost : public nj::app::ConsoleHost {
  public:
    explicit SeriesHost(const std::vector<std::string>& paths)
        : nj::app::ConsoleHost(quiet_), paths_(paths) {}
    std::optional<std::vector<std::string>> openFileDialog(
        const nj::host::FileDialogRequest&) override {
        return paths_;
    }

  private:
    std::ostringstream quiet_;
    std::vector<std::string> paths_;
};

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// The engine's fixed sum on the given number of threads (0: every processor).
bool engineSum(const Series& series, int workers, std::vector<std::int32_t>& sum) {
    SeriesHost host(series.paths);
    nj::imagefiles::WorkingImage image;
    nj::stacking::AlignmentSettings alignment;
    nj::stacking::PointerState pointer;
    nj::stacking::CombineContext context{host, image, alignment, pointer};
    context.workers = workers;
    const nj::stacking::CombineOutcome outcome =
        nj::stacking::CombineImages(nj::stacking::combineFixed, context);
    sum = std::move(image.planeRed);
    return outcome.summed && outcome.added == files;
}

// The reference loop: CFITSIO reads each file into one buffer, a plain loop
// adds it into the sum.
bool cfitsioSum(const Series& series, std::vector<std::int32_t>& sum) {
    const std::size_t n = static_cast<std::size_t>(width) * height;
    sum.assign(n, 0);
    std::vector<int> buffer(n);
    for (const std::string& path : series.paths) {
        fitsfile* file = nullptr;
        int status = 0, anyNull = 0;
        fits_open_file(&file, path.c_str(), READONLY, &status);
        fits_read_img(file, TINT, 1, static_cast<LONGLONG>(n), nullptr, buffer.data(), &anyNull,
                      &status);
        fits_close_file(file, &status);
        if (status != 0) return false;
        for (std::size_t i = 0; i < n; ++i) sum[i] += buffer[i];
    }
    return true;
}

// CFITSIO gives the rows in file order, bottom-up: image row y is file row
// height - 1 - y.
bool sumIsRight(const std::vector<std::int32_t>& sum, bool fileRowOrder = false) {
    if (sum.size() != static_cast<std::size_t>(width) * height) return false;
    for (std::size_t i = 0; i < sum.size(); i += 9973) {
        std::int64_t expected = 0;
        for (int f = 1; f <= files; ++f) expected += pixel(f, i);
        const std::size_t x = i % width, y = i / width;
        const std::size_t at = fileRowOrder ? (height - 1 - y) * width + x : i;
        if (sum[at] != expected) return false;
    }
    return true;
}

struct Figures {
    double wallRatio = 0;  // engine on every processor / Siril on every processor
    double cpuRatio = 0;   // engine on one thread / CFITSIO loop on one thread
    bool siril = false;
};
Figures figures;

void BM_fixedSum(benchmark::State& state) {
    const Series series;
    using wall = std::chrono::steady_clock;
    auto seconds = [](wall::duration d) { return std::chrono::duration<double>(d).count(); };
    std::vector<double> oursWall, oursOneWall, oursOneCpu, cfitsioCpu, sirilWall;
    std::vector<std::int32_t> sum;
    for (auto _ : state) {
        // Ours on every processor.
        const auto w0 = wall::now();
        if (!engineSum(series, 0, sum) || !sumIsRight(sum)) {
            state.SkipWithError("the engine's sum is wrong");
            return;
        }
        oursWall.push_back(seconds(wall::now() - w0));
        // Ours held to one thread, against the CFITSIO loop.
        const auto w1 = wall::now();
        const double c0 = processSeconds();
        if (!engineSum(series, 1, sum) || !sumIsRight(sum)) {
            state.SkipWithError("the one-thread sum is wrong");
            return;
        }
        const double c1 = processSeconds();
        oursOneWall.push_back(seconds(wall::now() - w1));
        if (!cfitsioSum(series, sum) || !sumIsRight(sum, true)) {
            state.SkipWithError("the CFITSIO sum is wrong");
            return;
        }
        const double c2 = processSeconds();
        oursOneCpu.push_back(c1 - c0);
        cfitsioCpu.push_back(c2 - c1);

        // Siril: the same files as a sequence, less the program's own start.
        const auto sw0 = wall::now();
        figures.siril = runSiril(series, sirilStack);
        const auto sw1 = wall::now();
        runSiril(series, sirilStartOnly);
        const auto sw2 = wall::now();
        // Siril's sequence file and result go, so that each run starts alike.
        fs::remove(series.dir / "img_.seq");
        fs::remove(series.dir / "siril_sum.fit");
        sirilWall.push_back(seconds(sw1 - sw0) - seconds(sw2 - sw1));
    }
    using nj::bench::median;
    state.counters["ours_wall_s"] = median(oursWall);
    state.counters["ours_one_thread_cpu_s"] = median(oursOneCpu);
    state.counters["ours_one_thread_wall_s"] = median(oursOneWall);
    state.counters["cfitsio_cpu_s"] = median(cfitsioCpu);
    figures.cpuRatio = median(oursOneCpu) / median(cfitsioCpu);
    if (!figures.siril) {
        std::printf("siril-cli could not stack the series here; no Siril figures\n");
        return;
    }
    state.counters["siril_wall_s"] = median(sirilWall);
    figures.wallRatio = median(oursWall) / median(sirilWall);
}
BENCHMARK(BM_fixedSum)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (!nj::bench::runBenchmarks(argc, argv)) return 1;
    const unsigned processors = std::thread::hardware_concurrency();
    if (figures.siril) {
        std::printf(
            "fixed sum on %u threads / Siril stack sum on its default %u threads: wall time "
            "ratio %.2f (goal <= 0.5; Siril's start-up subtracted; medians of 5 runs)\n",
            processors, processors, figures.wallRatio);
    }
    std::printf(
        "fixed sum on 1 thread / CFITSIO read + add loop on 1 thread: CPU time ratio %.2f "
        "(goal <= 2)\n",
        figures.cpuRatio);
    return 0;
}
