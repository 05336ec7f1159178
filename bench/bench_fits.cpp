// writeFits32 of a 4096 x 4096 image against a plain write() of the same
// number of bytes to the same directory, measured in the same run.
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
#include "imagefiles/fitscard.h"
#include "imagefiles/fitswriter.h"

namespace {

using nj::bench::QuietPrompts;

constexpr int side = 4096;

using nj::bench::scratchDirectory;

// Truncates the file on each call, so every iteration writes the full length again.
void rawWrite(const std::string& path, const std::vector<char>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write() may accept fewer bytes than asked for, so the loop continues from where the last
        // call stopped.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

double lastRatio = 0;

void BM_writeFits32VsRawWrite(benchmark::State& state) {
    const std::string dir = scratchDirectory();
    if (dir.empty()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    // The pixels take 16777216 * 4 = 67108864 bytes. That is not a multiple of the 2880-byte FITS
    // block, which is why the raw buffer below adds padding as well as a header record.
    std::vector<std::int32_t> plane(static_cast<std::size_t>(side) * side);
    // The product is cut to 32 bits, so the pixels spread over the whole signed range, negative
    // values included.
    for (std::size_t i = 0; i < plane.size(); ++i)
        plane[i] = static_cast<std::int32_t>(i * 2654435761u);
    const nj::imagefiles::FitsHeaderInfo info;
    // The same size as the FITS file: one header record and the padded data.
    const std::vector<char> raw(
        2880 + plane.size() * 4 + nj::imagefiles::fitsDataPadding(plane.size() * 4), 1);
    QuietPrompts prompts;
    using clock = std::chrono::steady_clock;
    clock::duration fitsTime{}, rawTime{};
    for (auto _ : state) {
        const auto t0 = clock::now();
        rawWrite(dir + "/raw.bin", raw);
        const auto t1 = clock::now();
        // Goes to the same directory as raw.bin, so both writes meet the same file system.
        nj::imagefiles::writeFits32(plane.data(), side, side, dir + "/image.fit", info, prompts);
        const auto t2 = clock::now();
        rawTime += t1 - t0;
        fitsTime += t2 - t1;
    }
    // Totals over all iterations are divided, not single ratios averaged. A result of 1.2 means
    // writeFits32 took 20 % longer than the bare write.
    lastRatio = std::chrono::duration<double>(fitsTime).count() /
                std::chrono::duration<double>(rawTime).count();
    state.counters["ratio_vs_raw_write"] = lastRatio;
    // Doubled because each iteration writes this amount twice, once raw and once as FITS.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(raw.size()) * 2);
    // With an error_code, a failed clean-up is ignored instead of throwing.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(BM_writeFits32VsRawWrite)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (!nj::bench::runBenchmarks(argc, argv)) return 1;
    std::printf("writeFits32 / raw write ratio: %.2f\n", lastRatio);
    return 0;
}
