#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that are missing, through apt-get as root or via sudo.
#   scripts/install-deps.sh          what building, packaging and running the game need
#   scripts/install-deps.sh --test   that, and what the tests and benchmarks need
set -euo pipefail

runtime=(
  build-essential cmake pkg-config dpkg-dev file
  libsdl2-dev libgl-dev libgl1-mesa-dri libpng-dev zlib1g-dev libenet-dev
  libminiupnpc-dev
)
# GoogleTest and Google Benchmark; Xlib for the close-button tool; a virtual X server, a
# window manager, input and screenshots for the end-to-end tests (and Python, which finds
# them a free UDP port); the package checkers, an SVG renderer for the scalable icon and the
# MIME database tool for the record files' type.
tests=(
  libgtest-dev libbenchmark-dev libx11-dev
  xvfb xdotool openbox imagemagick x11-utils
  lintian appstream librsvg2-bin python3 shared-mime-info
)

case "${1:-}" in
  "") packages=("${runtime[@]}") ;;
  --test) packages=("${runtime[@]}" "${tests[@]}") ;;
  *)
    echo "usage: $0 [--test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
