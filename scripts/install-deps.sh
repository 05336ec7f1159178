#!/usr/bin/env bash
# Installs every Debian package that building, testing and the test peers
# need. Safe to run again: it only asks apt for what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libcfitsio-dev python3-astropy python3-numpy fitsverify
  libjpeg62-turbo-dev
  qt6-base-dev xvfb xauth
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
  libsecret-1-dev
  libcurl4-openssl-dev python3-pyftpdlib
  libcpp-httplib-dev nlohmann-json3-dev
  # The manual (Markdown to HTML), opening it, and checking the desktop entry.
  python3-markdown xdg-utils desktop-file-utils
  # Capture devices: GStreamer video devices (videotestsrc in tests), SANE
  # still sources (its test backend in tests), the INDI client under the
  # cooled-camera library and the INDI server with its CCD simulator.
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libsane-dev libsane1 sane-utils
  libindi-dev indi-bin
  # Benchmark references only: template matching and a FITS stacker.
  libopencv-dev siril
  # The fuzz harnesses: clang and its libFuzzer and sanitizer runtimes (only
  # recommended by clang, so named here).
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
