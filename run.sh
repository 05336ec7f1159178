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

./scripts/install-deps.sh
build=${NJ_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target nightjar

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/bin/nightjar" "$@"
fi
# Each run writes into a new folder of its own, which it prints.
exec ./scripts/run-demo.sh "$build/bin/nightjar" "$@"
