#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job.
#  - With a display: the window program, with the sky simulator connected
#    when no camera is found.
#  - Without a display: a capture with the sky simulator into FITS files
#    (options are passed on; ./run.sh --help lists them), and how to see the
#    window program under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
build=${NJ_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target nightjar nightjar-capture

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/bin/nightjar" "$@"
fi
echo "No display: running a capture with the sky simulator instead of the window."
echo "To see the window without a display: xvfb-run -a $build/bin/nightjar"
echo "  (or scripts/screenshot.sh shot.png for a picture of it after one capture)"
exec "$build/bin/nightjar-capture" "$@"
