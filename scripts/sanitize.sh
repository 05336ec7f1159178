#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan and runs every test there, so a memory error, a leak of ours or
# undefined behaviour fails. Benchmarks are left out: they measure speed,
# which a sanitizer build does not have.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-env.sh

build=${NJ_ASAN_BUILD_DIR:-build-asan}
jobs=$(nproc)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNJ_SANITIZE=ON -DNJ_BUILD_BENCH=OFF "${launcher[@]}"
# The options are already set here: test discovery runs the test programs.
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600
