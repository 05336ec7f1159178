#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job.
#  - With a display: the window program, with the sky simulator connected
#    when no camera is found.
#  - Without a display: the demo script (examples/demo.txt, or the script
#    given as the first argument) in the offscreen window program: it
#    captures from the sky simulator, calibrates, stacks, saves and
#    analyses in a new folder demo-output/<date>T<time>/, then the files it
#    wrote are listed.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh --for run
build=${NJ_BUILD_DIR:-build}
# The same configuration as ./test.sh, so that the two share one build. A
# new build holds only the program: the tests and benchmarks need the
# packages ./test.sh adds (and ./test.sh switches them on).
options=()
if [ ! -f "$build/CMakeCache.txt" ]; then options=(-DNJ_BUILD_TESTS=OFF -DNJ_BUILD_BENCH=OFF); fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target nightjar

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/bin/nightjar" "$@"
fi
# Each run writes into a new folder of its own, which it prints.
exec ./scripts/run-demo.sh "$build/bin/nightjar" "$@"
