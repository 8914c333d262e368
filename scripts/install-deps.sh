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
  # the tests' WebSocket client (the remote panel, Chromium's debugging) and Qt's own Japanese translations
  qt6-websockets-dev qt6-translations-l10n
  # sound: device, decoders, MIDI synthesis and its General MIDI soundfont
  libsdl2-dev libsndfile1-dev libfluidsynth-dev timgm6mb-soundfont
  # Japanese speech: morphological analysis and synthesis
  libmecab-dev mecab-ipadic-utf8 libespeak-ng-dev espeak-ng-data
  # the natural Japanese voice: Open JTalk and its dictionary (the HTS voice
  # itself comes from the contrib section, below)
  open-jtalk open-jtalk-mecab-naist-jdic
  # dot-matrix and label fonts
  libfreetype-dev libfontconfig-dev fontconfig xfonts-shinonome fonts-ipafont-gothic fonts-ipafont-mincho
  # ticket barcodes, and a reader that the tests decode them with
  libzint-dev libzbar-dev
  # GTFS feeds packed as .zip (faretool gtfs)
  libzip-dev
  # the remote panel's live board: its pictures as palette PNGs
  libpng-dev
  # headless end-to-end runs (XTEST input, a real window manager), screenshots,
  # the remote page in a headless browser
  xvfb xauth x11-utils xdotool imagemagick libxtst-dev openbox chromium
  # fuzz targets (libFuzzer) and install checks
  clang libclang-rt-14-dev desktop-file-utils appstream
  # a faster linker for the builds (used where it is installed)
  lld
  # the end-to-end soak under processor load (tests/e2e/soak.sh)
  stress-ng
  # the Debian package's own checker
  lintian
  # ride videos (faretool video): encoding to .mp4, .webm and .mkv with
  # FFmpeg's libraries (H.264, VP9, AAC, Opus), scaling and resampling
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

# The male HTS voice for Open JTalk is in Debian's contrib section, which the
# machine's apt sources may not have. It is fetched with a source list of our
# own, used for this one package only, with private package lists and cache:
# the machine's apt sources and package lists stay exactly as they are. The
# archive's signature is checked against Debian's keyring as usual. Without
# the voice the program speaks with espeak-ng, so a failure here only warns.
VOICE_PACKAGE=hts-voice-nitech-jp-atr503-m001
install_contrib_voice() {
  if dpkg-query -W -f='${Status}' "$VOICE_PACKAGE" 2>/dev/null | grep -q "install ok installed"; then
    return 0
  fi
  local codename keyring work
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  work=$(mktemp -d)
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
  echo "deb [signed-by=$keyring] http://deb.debian.org/debian $codename contrib" >"$work/sources.list"
  local opts=(
    -o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=-"
    -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
    -o "Dir::Cache::Archives=$work/cache/archives" -o "Dir::State::Status=/var/lib/dpkg/status"
    -o "APT::Get::List-Cleanup=0" -o "Debug::NoLocking=1"
  )
  # As root, apt would hand the download to its own user, who cannot write
  # into the private folder.
  if [ "$(id -u)" -eq 0 ]; then
    opts+=(-o "APT::Sandbox::User=root")
  fi
  echo "install-deps: fetching $VOICE_PACKAGE from Debian's contrib section (private source list)"
  if (cd "$work" && apt-get "${opts[@]}" -qq update && apt-get "${opts[@]}" -qq download "$VOICE_PACKAGE") &&
     deb=$(ls "$work"/"$VOICE_PACKAGE"_*.deb 2>/dev/null | head -n 1) && [ -n "$deb" ] &&
     $SUDO dpkg -i "$deb" >/dev/null; then
    echo "install-deps: $VOICE_PACKAGE installed"
  else
    echo "install-deps: warning: $VOICE_PACKAGE could not be installed; speech falls back to espeak-ng" >&2
  fi
  rm -rf "$work"
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  install_contrib_voice
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
install_contrib_voice
