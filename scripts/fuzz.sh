#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang in build-fuzz, then runs
# each over its seed corpus (fuzz/corpus/<name>) and on new inputs for a
# bounded time. Inputs that fail are kept in build-fuzz/artifacts.
#   scripts/fuzz.sh [seconds per harness]   (default 10; 0 runs the seeds only)
# Without clang there is nothing to build, and it says so and passes.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
  echo "fuzz: clang is not installed; the fuzz harnesses are skipped"
  exit 0
fi
source scripts/sanitizer-env.sh

seconds=${1:-10}
# CI runs the seeds only, so that its verdict does not depend on what a
# random search happens to reach; longer searches are run by hand.
if [ "$seconds" -eq 0 ]; then budget=(-runs=0); else budget=(-max_total_time="$seconds"); fi
build=${NJ_FUZZ_BUILD_DIR:-build-fuzz}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNJ_FUZZ=ON -DNJ_BUILD_TESTS=OFF -DNJ_BUILD_BENCH=OFF "${launcher[@]}"
cmake --build "$build" --parallel "$(nproc)" --target nj_fuzzers

artifacts="$build/artifacts"
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for seeds in fuzz/corpus/*/; do
  name=$(basename "$seeds")
  mkdir -p "$work/$name"
  # New inputs go to the scratch folder first in the list, never into the
  # kept seeds. -timeout catches a hang on one input, -rss_limit_mb a
  # header that makes a reader ask for gigabytes.
  if "$build/fuzz/${name}_fuzzer" "${budget[@]}" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$artifacts/$name-" "$work/$name" "$seeds" >"$work/$name.log" 2>&1; then
    echo "fuzz: $name passed ($(grep -Eo '^Done [0-9]+ runs' "$work/$name.log" || echo 'no summary'))"
  else
    status=1
    tail -n 80 "$work/$name.log"
    echo "fuzz: $name FAILED; the input is in $artifacts"
  fi
done
exit $status
