#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: a capture with
# the built-in sky simulator into FITS files.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
build=${NJ_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target nightjar-capture
exec "$build/bin/nightjar-capture" "$@"
