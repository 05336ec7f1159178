#pragma once
// What the benchmark programs share: prompts that only print, a fixed
// clock, and a scratch folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/clocks.h"
#include "host/prompts.h"

namespace nj::bench {

class QuietPrompts : public host::Prompts, public host::Clocks {
  public:
    host::MessageResult messageBox(const host::MessageBoxRequest& request) override {
        std::fprintf(stderr, "%s\n", request.text.c_str());
        return host::MessageResult::Ok;
    }
    std::optional<std::vector<std::string>> openFileDialog(
        const host::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> saveFileDialog(const host::FileDialogRequest&) override {
        return std::nullopt;
    }
    bool runDialog(host::DialogModel&) override { return false; }
    void setMessageListener(host::MessageListener*) override {}
    host::WallTime wallClock() const override { return {1700000000, 0}; }
    std::int64_t processClockMs() const override { return 0; }
};

// A new folder under the temporary directory; empty when none could be made.
inline std::string scratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nj-bench-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// The middle value of several runs (the mean of the two middle ones).
inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t m = values.size() / 2;
    return values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2;
}

// Records ours against a reference timed in the same run: the ratio as
// "ours_over_<reference>" and both mean times per iteration in microseconds.
// Returns the ratio.
template <class Duration>
double recordRatio(benchmark::State& state, Duration ours, Duration reference,
                   const std::string& referenceName) {
    using micro = std::chrono::duration<double, std::micro>;
    const double ratio = micro(ours).count() / micro(reference).count();
    state.counters["ours_over_" + referenceName] = ratio;
    state.counters["ours_us"] = micro(ours).count() / state.iterations();
    state.counters[referenceName + "_us"] = micro(reference).count() / state.iterations();
    return ratio;
}

// Runs the benchmarks the command line selects; false when it holds an
// argument Google Benchmark does not know. The caller prints its ratios.
// The build, the vector units the library picks its loop versions for, and
// the processors this machine offers.
inline std::string measuredBuild() {
    std::string units = "x86-64";
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx512f")) {
        units = "AVX-512";
    } else if (__builtin_cpu_supports("avx2")) {
        units = "AVX2";
    }
#endif
    return std::string(NJ_BUILD_DESCRIPTION) + "; vector units " + units + "; " +
           std::to_string(std::thread::hardware_concurrency()) + " hardware threads";
}

inline bool runBenchmarks(int& argc, char** argv) {
    std::printf("measured build: %s\n", measuredBuild().c_str());
    std::fflush(stdout);
    benchmark::AddCustomContext("nightjar_build", measuredBuild());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return true;
}

}  // namespace nj::bench
