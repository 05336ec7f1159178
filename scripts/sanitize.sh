#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan and runs every test there, so a memory error, a leak of ours or
# undefined behaviour fails. Then, when clang is installed, the same tests
# built by clang with its UndefinedBehaviorSanitizer alone (build-ubsan):
# clang checks what gcc lets through, such as pointer arithmetic that wraps.
# Benchmarks are left out: they measure speed, which a sanitizer build does
# not have.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-env.sh

# NJ_JOBS bounds the compilers as it does for ./test.sh.
jobs=${NJ_JOBS:-$(nproc)}
# A sanitizer build of a large test file takes a couple of GiB: no more
# compilers at once than the memory free now holds, or the kernel kills one.
available_kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || echo 0)
memory_jobs=$(( available_kib / (2 * 1024 * 1024) ))
if [ "$memory_jobs" -lt 1 ]; then memory_jobs=1; fi
if [ "$memory_jobs" -lt "$jobs" ]; then jobs=$memory_jobs; fi
# SANE's test backend ends its reader thread with an asynchronous
# pthread_cancel; when that lands inside the allocator, the lock it held
# stays taken and LeakSanitizer's check at exit waits for it for ever (seen
# in a few of a hundred runs of a scanner test). A test that fails is run
# once more before the stage fails.
retry=(--repeat until-pass:2)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

build=${NJ_ASAN_BUILD_DIR:-build-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNJ_SANITIZE=ON -DNJ_BUILD_BENCH=OFF "${launcher[@]}"
# The options are already set here: test discovery runs the test programs.
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600 "${retry[@]}"

if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
  echo "sanitize: clang is not installed; the clang build is skipped"
  exit 0
fi
build=${NJ_UBSAN_BUILD_DIR:-build-ubsan}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNJ_SANITIZE_UNDEFINED=ON -DNJ_BUILD_BENCH=OFF "${launcher[@]}"
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600 "${retry[@]}"
