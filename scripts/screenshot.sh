#!/usr/bin/env bash
# Takes a screenshot of the main window under a virtual X server, after
# capturing one image from the built-in sky simulator.
#   scripts/screenshot.sh [output.png]   (default: shot.png)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-shot.png}
build=${NJ_BUILD_DIR:-build}
if [ ! -x "$build/bin/nightjar" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target nightjar
fi
xvfb-run -a -s "-screen 0 1600x1000x24" "$build/bin/nightjar" --capture --screenshot "$out"
