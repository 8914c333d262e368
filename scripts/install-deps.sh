#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing K73 needs.
# Safe to run again: packages already present are left alone.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake pkg-config git
  # GUI toolkit
  qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev
  # drawing the scrolling stop name straight on an X display
  libxcb1-dev libxcb-present-dev
  # remote panel (HTTP + WebSocket) and Qt's own Japanese translations
  qt6-httpserver-dev qt6-websockets-dev qt6-translations-l10n
  # sound: device, decoders, MIDI synthesis and its General MIDI soundfont
  libsdl2-dev libsndfile1-dev libfluidsynth-dev timgm6mb-soundfont
  # Japanese speech: morphological analysis and synthesis
  libmecab-dev mecab-ipadic-utf8 libespeak-ng-dev espeak-ng-data
  # dot-matrix and label fonts
  libfreetype-dev libfontconfig-dev fontconfig xfonts-shinonome fonts-ipafont-gothic fonts-ipafont-mincho
  # ticket barcodes, and a reader that the tests decode them with
  libzint-dev libzbar-dev
  # GTFS feeds packed as .zip (faretool gtfs)
  libzip-dev
  # headless end-to-end runs (XTEST input, a real window manager), screenshots,
  # the remote page in a headless browser
  xvfb xauth x11-utils xdotool imagemagick libxtst-dev openbox chromium
  # fuzz targets (libFuzzer) and install checks
  clang libclang-rt-14-dev desktop-file-utils appstream
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
