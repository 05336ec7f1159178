#!/usr/bin/env bash
# Installs the Debian packages Nightjar needs. Safe to run again: it only asks
# apt for what is missing.
#   scripts/install-deps.sh --for run    building and running the program
#   scripts/install-deps.sh --for test   the above, plus the test peers, the
#                                        benchmark references and the fuzz tools
# Without an argument it installs everything (the same as --for test).
# A package goes in exactly one of the two lists below.
set -euo pipefail

purpose=test
case "${1:-}" in
  "") ;;
  --for) purpose=${2:-} ;;
  --for=*) purpose=${1#--for=} ;;
  *) purpose=invalid ;;
esac
if [ "$purpose" != run ] && [ "$purpose" != test ]; then
  echo "usage: $0 [--for run|test]" >&2
  exit 2
fi

# Building and running the program.
run_packages=(
  build-essential cmake ninja-build pkg-config ccache
  libjpeg62-turbo-dev
  qt6-base-dev
  # njstarter asks the X server itself who owns the clipboard.
  libxcb1-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libsecret-1-dev
  libcurl4-openssl-dev
  libcpp-httplib-dev nlohmann-json3-dev
  # The manual (Markdown to HTML) and opening it.
  python3-markdown xdg-utils
  # Capture devices: GStreamer video devices, SANE still sources
  # (scanimage -L lists them), the INDI client under the cooled-camera
  # library and the INDI server the user starts for a camera's driver.
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libsane-dev libsane1 sane-utils
  libindi-dev indi-bin
)

# Only the tests, benchmarks and fuzz harnesses.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  # Test peers: FITS files read, written and checked by other tools, video files
  # made by the ffmpeg command, an FTP server, a display for window tests
  # (xwininfo finds their windows), and the check of the desktop entry.
  libcfitsio-dev python3-astropy python3-numpy fitsverify
  ffmpeg
  # pyftpdlib's TLS (the "Require TLS" tests) needs pyOpenSSL.
  python3-pyftpdlib python3-openssl
  xvfb xauth x11-utils
  desktop-file-utils
  # Benchmark references: template matching and a FITS stacker.
  libopencv-dev siril
  # The fuzz harnesses and the clang sanitizer build: clang and its
  # libFuzzer and sanitizer runtimes (only recommended by clang, so named
  # here).
  clang libclang-rt-14-dev
)

packages=("${run_packages[@]}")
if [ "$purpose" = test ]; then packages+=("${test_packages[@]}"); fi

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
