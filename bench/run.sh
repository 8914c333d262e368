#!/usr/bin/env bash
# Runs every benchmark of a build folder (default: build) and prints their
# figures. The scroll processor-time benchmark needs Xvfb (xvfb-run).
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/k73-runtime.XXXXXX)
  export XDG_RUNTIME_DIR
fi
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  name=$(basename "$b")
  [ "$name" = bench_chimei_scroll ] && continue
  echo "== $name"
  "$b" 2>/dev/null
done
if command -v xvfb-run >/dev/null && [ -x bench/bench_chimei_scroll.sh ]; then
  echo "== bench_chimei_scroll (under Xvfb)"
  QT_QPA_PLATFORM=xcb bench/bench_chimei_scroll.sh "$BUILD"
fi
