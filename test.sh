#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh --for test
./scripts/check-layers.sh

build=${NJ_BUILD_DIR:-build}
# NJ_JOBS limits the build and test jobs on a shared machine.
jobs=${NJ_JOBS:-$(nproc)}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNJ_BUILD_TESTS=ON -DNJ_BUILD_BENCH=ON "${launcher[@]}" ${NJ_CMAKE_ARGS:-}
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600
