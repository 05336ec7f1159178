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

# Crossings that were there before the stack was checked; each goes when its
# header moves down (the working image and bitmap frame to imagefiles/, text
# formatting and settings records to common/, the simulator behind an
# interface). Nothing may be added to this list.
known=(
  "imagefiles/bmpexport.cpp capture/textformat.h"
  "imagefiles/bmpexport.h capture/workingimage.h"
  "imagefiles/fits16.h capture/workingimage.h"
  "imagefiles/fitsheadercards.h capture/imagemetadata.h"
  "imagefiles/fitsloader.h capture/workingimage.h"
  "imagefiles/fitsreader.h capture/workingimage.h"
  "imagefiles/fitswriter.h capture/workingimage.h"
  "imagefiles/jpegexport.cpp capture/textformat.h"
  "imagefiles/jpegexport.h capture/workingimage.h"
  "ports/cameraportcontroller.cpp capture/textformat.h"
  "ports/cameraportcontroller.h capture/longexposuresettings.h"
  "ports/cameraportdialog.cpp capture/textformat.h"
  "ports/cameraportdialog.h capture/longexposuresettings.h"
  "ports/longexposurecommands.cpp capture/textformat.h"
  "ports/longexposurecommands.h capture/capturesettings.h"
  "ports/longexposurecommands.h capture/longexposuresettings.h"
  "ports/longexposurecommands.h sources/framesource.h"
  "ports/portbits.h capture/longexposuresettings.h"
  "ports/simulatedcameraport.h capture/longexposuresettings.h"
  "ports/simulatedcameraport.h sources/simulatorsource.h"
  "sources/cameratype.cpp capture/textformat.h"
  "sources/cameratype.h capture/longexposuresettings.h"
  "sources/simulatorsource.cpp capture/dibframe.h"
  "sources/sourcecommands.cpp capture/textformat.h"
  "sources/v4l2source.cpp capture/dibframe.h"
)

status=0
violation() {
  echo "layer violation$1: $2"
  status=1
}

is_known() {
  local entry
  for entry in "${known[@]}"; do [ "$entry" = "$1" ] && return 0; done
  return 1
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
    file=${hit%%:*}
    header=$(sed -nE 's/.*#\s*include\s*"([^"]+)".*/\1/p' <<<"$hit")
    if [ "$theirs" -ge "$mine" ] && ! is_known "$file $header"; then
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
