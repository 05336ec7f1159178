#!/usr/bin/env bash
# Fails when a folder includes a folder above it in the stack, when a
# subsystem library reaches into Qt or the application shell, or when the
# Qt-free view does.
set -euo pipefail
cd "$(dirname "$0")/.."

# The stack, lowest first. A folder may include its own headers and those of
# the levels below it; folders on one level do not include each other.
# imagefiles sits above common because it formats its texts with it.
levels=(
  "host"
  "common"
  "imagefiles"
  "sources ports"
  "capture"
  "calibration stacking guiding"
  "scripting remote"
  "app"
)

status=0
violation() {
  echo "layer violation$1: $2"
  status=1
}

declare -A level_of
for i in "${!levels[@]}"; do
  for dir in ${levels[$i]}; do level_of[$dir]=$i; done
done

for dir in "${!level_of[@]}"; do
  [ -d "$dir" ] || continue
  mine=${level_of[$dir]}
  while IFS= read -r hit; do
    target=$(sed -nE 's/^[^:]*:[0-9]+:\s*#\s*include\s*"([a-z]+)\/.*/\1/p' <<<"$hit")
    [ -n "$target" ] && [ -n "${level_of[$target]+x}" ] || continue
    [ "$target" = "$dir" ] && continue
    theirs=${level_of[$target]}
    if [ "$theirs" -ge "$mine" ]; then
      violation " ($dir/ may not include $target/)" "$hit"
    fi
  done < <(grep -rnE '^\s*#\s*include\s*"[a-z]+/' "$dir" --include='*.h' --include='*.cpp' || true)
done

qt_free=(host common capture imagefiles calibration stacking sources ports guiding scripting remote app/view app/console)
for dir in "${qt_free[@]}"; do
  [ -d "$dir" ] || continue
  while IFS= read -r hit; do
    violation "" "$hit"
  done < <(grep -rnE '^\s*#\s*include\s*[<"](Q[A-Za-z]*|qt[a-z]*/|Qt[A-Za-z]*/)' "$dir" --include='*.h' --include='*.cpp' || true)
done
if [ $status -eq 0 ]; then echo "layer check passed"; fi
exit $status
