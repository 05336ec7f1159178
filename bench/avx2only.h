#pragma once
// Goals stated for a machine with AVX2 and no AVX-512, measured on one
// with AVX-512: the benchmark runs itself once more as a child with
// OpenCV's AVX-512 code switched off (OpenCV reads OPENCV_CPU_DISABLE when
// it loads), and the child's own code limited to AVX2 by the benchmark.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace nj::bench {

inline constexpr const char* avx2OnlyVariable = "NJ_BENCH_AVX2_ONLY";
// Every AVX-512 feature OpenCV dispatches on.
inline constexpr const char* openCvAvx512Features =
    "AVX512F,AVX512-SKX,AVX512-COMMON,AVX512-KNL,AVX512-KNM,AVX512-CNL,AVX512-CLX,AVX512-ICL,"
    "AVX512BW,AVX512CD,AVX512DQ,AVX512ER,AVX512IFMA,AVX512PF,AVX512VBMI,AVX512VL,AVX512VBMI2,"
    "AVX512VNNI,AVX512BITALG,AVX512VPOPCNTDQ,AVX5124VNNIW,AVX5124FMAPS";

// Whether this run is the AVX2-only child.
inline bool avx2OnlyRun() {
    return ::getenv(avx2OnlyVariable) != nullptr;
}

inline bool machineHasAvx512() {
#if defined(__x86_64__) && defined(__GNUC__)
    return __builtin_cpu_supports("avx512f");
#else
    return false;
#endif
}

// Runs this program again as the AVX2-only child with these arguments and
// returns the number it prints after "<key>=", or -1.
inline double rerunAvx2Only(const std::string& arguments, const std::string& key) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = '\0';
    ::setenv(avx2OnlyVariable, "1", 1);
    ::setenv("OPENCV_CPU_DISABLE", openCvAvx512Features, 1);
    const std::string command = "'" + std::string(self) + "' " + arguments + " 2>&1";
    std::FILE* child = ::popen(command.c_str(), "r");
    ::unsetenv(avx2OnlyVariable);
    ::unsetenv("OPENCV_CPU_DISABLE");
    if (!child) return -1;
    double value = -1;
    char line[1024];
    const std::string prefix = key + "=";
    while (std::fgets(line, sizeof line, child)) {
        const std::string text(line);
        if (text.rfind(prefix, 0) == 0) value = std::stod(text.substr(prefix.size()));
    }
    return ::pclose(child) == 0 ? value : -1;
}

}  // namespace nj::bench
