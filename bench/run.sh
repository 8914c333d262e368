#!/usr/bin/env bash
# Runs every benchmark of a build folder (default: build) and prints their
# figures, then the figures of the performance goals with their goals:
#
#   bench/run.sh [build folder] [seconds of the idle and scrolling phases]
#
# The whole-program benchmarks run under Xvfb (the xcb platform, as a user
# sees the program) with the audio device on SDL's dummy driver unless
# SDL_AUDIODRIVER names another one (disk, or alsa with a null device), so the
# wake-up and scrolling figures include the audio thread whenever it runs.
# Pictures go into <build folder>/bench-pictures.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
SECONDS_MEASURED=${2:-10}
PICS="$BUILD/bench-pictures"
mkdir -p "$PICS"
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/k73-runtime.XXXXXX)
  export XDG_RUNTIME_DIR
fi
chmod 700 "$XDG_RUNTIME_DIR"
OUT=$(mktemp -d /tmp/k73-bench.XXXXXX)
trap 'rm -rf "$OUT"' EXIT

# Benchmarks of single parts, headless.
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  name=$(basename "$b")
  case "$name" in bench_app | bench_startup | bench_chimei_scroll) continue ;; esac
  echo "== $name"
  QT_QPA_PLATFORM=offscreen "$b" 2>/dev/null | tee "$OUT/$name.txt"
done

if ! command -v xvfb-run >/dev/null; then
  echo "bench/run.sh: xvfb-run is missing (apt-get install xvfb): the whole-program figures are not measured" >&2
  exit 1
fi

# The whole program, each in a display of its own without a window manager.
xrun() { xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$@"; }
echo "== bench_chimei_scroll (the element alone, Xvfb)"
xrun "$BUILD/bench/bench_chimei_scroll" "$SECONDS_MEASURED" "$PICS" 2>/dev/null | tee "$OUT/bench_chimei_scroll.txt"
echo "== bench_app (the whole program in one process, Xvfb, audio driver $SDL_AUDIODRIVER)"
xrun "$BUILD/bench/bench_app" "$PICS" "$SECONDS_MEASURED" 2>/dev/null | tee "$OUT/bench_app.txt"
echo "== bare_timer (what waking 25 times a second costs any Qt program here, Xvfb)"
xrun "$BUILD/bench/bare_timer" "$SECONDS_MEASURED" 2>/dev/null | tee "$OUT/bare_timer.txt"
echo "== bench_startup (Xvfb)"
xrun "$BUILD/bench/bench_startup" "$BUILD" 11 2>/dev/null | tee "$OUT/bench_startup.txt"

echo
echo "== performance goals"
grep -h -E "(: met|NOT MET)" "$OUT/bench_app.txt" "$OUT/bench_startup.txt" "$OUT/bench_speech.txt" "$OUT/bench_remote.txt" "$OUT/bench_jtalk.txt" 2>/dev/null |
  grep -v "^target:"
grep -h "speech child" "$OUT/bench_app.txt"
grep -h "a bare Qt program woken" "$OUT/bare_timer.txt"
echo "pictures: $PICS"
