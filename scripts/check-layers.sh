#!/usr/bin/env bash
# Fails when a subsystem library reaches into Qt or the application shell,
# or when the Qt-free view does.
set -euo pipefail
cd "$(dirname "$0")/.."

libraries=(host capture imagefiles calibration stacking sources guiding scripting remote app/view app/console)
status=0
for dir in "${libraries[@]}"; do
  [ -d "$dir" ] || continue
  while IFS= read -r hit; do
    echo "layer violation: $hit"
    status=1
  done < <(grep -rnE '^\s*#\s*include\s*[<"](Q[A-Za-z]*|qt[a-z]*/|Qt[A-Za-z]*/)' "$dir" --include='*.h' --include='*.cpp' || true)
  case "$dir" in
    app/*) ;;
    *)
      while IFS= read -r hit; do
        echo "layer violation (app header in a subsystem library): $hit"
        status=1
      done < <(grep -rnE '^\s*#\s*include\s*[<"]app/' "$dir" --include='*.h' --include='*.cpp' || true)
      ;;
  esac
done
if [ $status -eq 0 ]; then echo "layer check passed"; fi
exit $status
