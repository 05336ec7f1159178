#!/usr/bin/env bash
# Runs a script in the window program on Qt's offscreen platform, in a new
# folder of its own under demo-output/ (or $NJ_DEMO_DIR), so that the ranges
# of the script name this run's files and never an earlier run's. Prints the
# folder and the files the run wrote; exits with the program's status.
# Usage: scripts/run-demo.sh PROGRAM [SCRIPT]
set -euo pipefail

program=$(realpath "$1")
script=$(realpath "${2:-$(dirname "$0")/../examples/demo.txt}")
base=${NJ_DEMO_DIR:-demo-output}
mkdir -p "$base"
stamp=$(date +%Y-%m-%dT%H-%M-%S)
output=$base/$stamp
# Two runs started within the same second get folders of their own too.
for n in $(seq 2 100); do
  mkdir "$output" 2>/dev/null && break
  output=$base/$stamp-$n
done
[ -d "$output" ] || { echo "cannot make a new folder in $base/" >&2; exit 1; }

echo "No display: running the script $script"
echo "Output folder: $output/ (the script starts after five seconds)"
echo "To see the window without a display: xvfb-run -a $program"
status=0
# Settings of the run's own: the stored image directory of an earlier run
# would otherwise become the current directory, and the demo's settings
# would become the user's.
(cd "$output" && XDG_CONFIG_HOME="$PWD/.settings" "$program" --no-splash /s "$script") || status=$?
echo "Files written in $output/:"
find "$output" -maxdepth 1 -type f -printf '  %f (%s bytes)\n' | sort
exit $status
