#!/usr/bin/env bash
# Makes the manual's pictures of the INDI dialogs again: the window test of
# the INDI camera runs the real dialogs offscreen against indiserver with the
# CCD simulator and, with NJ_SCREENSHOT_DIR set, saves each dialog as it is
# shown (docs/manual/images/indi-device-dialog.png and
# indi-controls-dialog.png). Needs indi-bin (scripts/install-deps.sh).
#   scripts/make-indi-screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${NJ_BUILD_DIR:-build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DNJ_BUILD_TESTS=ON >/dev/null
fi
cmake --build "$build" --target ui_tests
images=$PWD/docs/manual/images
mkdir -p "$images"
NJ_SCREENSHOT_DIR=$images QT_QPA_PLATFORM=offscreen "$build/tests/ui_tests" \
  --gtest_filter='IndiCameraDialog.ConnectListsTheServersCamerasAndOkConnectsTheOneChosen'
ls -l "$images"/indi-*.png
