#!/usr/bin/env bash
# Runs every benchmark of a build folder (default: build) and prints their
# figures, then the figures of the performance goals with their goals:
#
#   bench/run.sh [--readme] [build folder] [seconds of the idle and scrolling phases]
#
# With --readme the table of the performance goals in README's "Performance"
# section (between its two marks) is rewritten from the figures printed at
# the end.
#
# The whole-program benchmarks run under Xvfb (the xcb platform, as a user
# sees the program) with the audio device on SDL's dummy driver unless
# SDL_AUDIODRIVER names another one (disk, or alsa with a null device), so the
# wake-up and scrolling figures include the audio thread whenever it runs.
# Pictures go into <build folder>/bench-pictures.
set -uo pipefail
cd "$(dirname "$0")/.."
UPDATE_README=0
if [ "${1:-}" = "--readme" ]; then
  UPDATE_README=1
  shift
fi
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

echo "== the browser alternative (headless Chromium)"
bench/browser_board.sh "$SECONDS_MEASURED" | tee "$OUT/browser.txt"

# The first number of the first line of a benchmark's output that holds the
# text, with a unit after it.
figure() {
  grep -h -m1 -F -- "$2" "$OUT/$1.txt" 2>/dev/null | sed "s/^.*$2//" |
    grep -oE '[0-9]+(\.[0-9]+)? *(ms|MB|%|x|boards/s)' | head -1 | grep -oE '^[0-9.]+'
}
# Whether a is at most (le) or at least (ge) b.
holds() { [ -n "$1" ] && [ -n "$3" ] && awk -v a="$1" -v b="$3" -v op="$2" 'BEGIN {exit !(op == "le" ? a <= b : a >= b)}'; }
ROWS="$OUT/rows.txt"
: >"$ROWS"
# figure | measured | baseline in the same run | goal | met
row() {
  local verdict="NOT MET"
  if [ -z "$2" ]; then
    verdict="not measured"
  elif [ "$4" = "—" ]; then
    verdict="—"
  elif holds "$5" "$6" "$7"; then
    verdict="met"
  fi
  printf '%s\t%s\t%s\t%s\t%s\n' "$1" "${2:-—}" "$3" "$4" "$verdict" >>"$ROWS"
}

k73_ms=$(figure bench_startup "K73:")
bare_ms=$(figure bench_startup "bare_two_windows:")
ratio=$(figure bench_startup "ratio to a bare Qt two-window program")
row "start-up to both windows shown, ratio" "${ratio:+$ratio ×}" \
  "bare Qt two-window program ${bare_ms} ms, K73 ${k73_ms} ms" "≤ 1.2 ×" "$ratio" le 1.2
start_mb=$(figure bench_app "resident memory after start")
reset_mb=$(figure bench_app "resident memory after a route reset")
row "resident memory after a route reset with announcements" "${reset_mb:+$reset_mb MB}" \
  "${start_mb} MB after start" "≤ 48 MB" "$reset_mb" le 48
child_mb=$(figure bench_app "the speech child's peak resident memory")
row "the speech child's peak resident memory (beside it)" "${child_mb:+$child_mb MB}" "—" "—" "" le 0
midi_mb=$(figure bench_app "resident memory after the MIDI step sound")
row "resident memory after the MIDI stepping sound" "${midi_mb:+$midi_mb MB}" "${start_mb} MB after start" \
  "≤ 56 MB" "$midi_mb" le 56
scroll_k73=$(figure bench_app "CPU, whole process, 12-cell name scrolling")
scroll_x=$(figure bench_app "the display server meanwhile:")
scroll=""
if [ -n "$scroll_k73" ] && [ -n "$scroll_x" ]; then
  scroll=$(awk -v a="$scroll_k73" -v b="$scroll_x" 'BEGIN {printf "%.2f", a + b}')
fi
bare_cpu=$(figure bare_timer "a bare Qt program woken 25 times a second")
thread_cpu=$(figure bench_app "CPU, the same, frames drawn by the program's thread")
row "scroll, K73 plus the X server" "${scroll:+$scroll % ($scroll_k73 + $scroll_x)}" \
  "bare Qt 25 Hz timer ${bare_cpu} %; frames drawn by the program's thread ${thread_cpu} %" "≤ 0.2 %" \
  "$scroll" le 0.2
boards=$(figure bench_render_all "median")
single=$(figure bench_render_all "one process per stop:")
row "faretool render --all-stops, 64-stop route, scale 1" "${boards:+$boards boards/s}" \
  "one process per stop ${single} boards/s" "≥ 100 boards/s" "$boards" ge 100
video_s1=$(figure bench_video "announcements, scale 1, 30 fps, .mp4: ok,")
video_png=$(figure bench_video "announcements, scale 1, 30 fps, PNG frames: ok,")
row "faretool video, route 2 by its announcements, scale 1, 30 fps (.mp4)" "${video_s1:+$video_s1× real time}" \
  "PNG frames ${video_png}×" "≥ 20× real time" "$video_s1" ge 20
video_s4=$(figure bench_video "announcements, scale 4, 60 fps, .mp4: ok,")
video_webm=$(figure bench_video "announcements, scale 4, 60 fps, .webm: ok,")
row "faretool video, the same at scale 4, 60 fps (.mp4)" "${video_s4:+$video_s4× real time}" \
  ".webm ${video_webm}×" "≥ 4× real time" "$video_s4" ge 4
video_mb=$(figure bench_video "peak memory")
row "faretool video, peak memory of a 10-minute ride (scale 1, .mp4)" "${video_mb:+$video_mb MB}" "—" "—" "" le 0
first_sound=$(figure bench_sound "first sound -> first frame mixed")
row "first sound's start (request to first frame mixed)" "${first_sound:+$first_sound ms}" "—" "≤ 25 ms" \
  "$first_sound" le 25
browser_cpu=$(figure browser "CPU, Chromium")
browser_mb=$(figure browser "resident memory, Chromium")
if [ -n "$browser_cpu" ] && [ -n "$scroll" ] && [ -n "$start_mb" ]; then
  cpu_x=$(awk -v a="$browser_cpu" -v b="$scroll" 'BEGIN {printf "%.0f", (b > 0 ? a / b : 0)}')
  mem_x=$(awk -v a="$browser_mb" -v b="$start_mb" 'BEGIN {printf "%.1f", a / b}')
  row "the browser alternative (12-column HTML board, CSS-animated name), CPU" "${cpu_x}× K73's" \
    "Chromium ${browser_cpu} %, K73 ${scroll} %" "≥ 40× less" "$cpu_x" ge 40
  row "the browser alternative, memory" "${mem_x}× K73's" "Chromium ${browser_mb} MB, K73 ${start_mb} MB" \
    "≥ 6× less" "$mem_x" ge 6
else
  row "the browser alternative" "" "Chromium not installed" "≥ 40× less CPU, ≥ 6× less memory" "" le 0
fi

echo
echo "== performance goals (measured; baseline in the same run; goal)"
awk -F '\t' '{printf "%-66s %-28s %-14s %s\n      baseline: %s\n", $1, $2, $4, $5, $3}' "$ROWS"
echo "== the other goals"
grep -h -E "(: met|NOT MET)" "$OUT/bench_app.txt" "$OUT/bench_speech.txt" "$OUT/bench_remote.txt" "$OUT/bench_jtalk.txt" 2>/dev/null |
  grep -v "^target:"
echo "pictures: $PICS"

if [ "$UPDATE_README" = 1 ]; then
  TABLE="$OUT/table.md"
  {
    echo "| figure | measured | baseline in the same run | goal | |"
    echo "|---|---|---|---|---|"
    awk -F '\t' '{printf "| %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5}' "$ROWS"
  } >"$TABLE"
  # The table between the two marks of the Performance section is replaced.
  awk -v table="$TABLE" '
    /^<!-- bench\/run.sh --readme: from here -->$/ { print; while ((getline line < table) > 0) print line; skip = 1; next }
    /^<!-- bench\/run.sh --readme: to here -->$/ { skip = 0 }
    !skip { print }' README.md >"$OUT/README.md" && cp "$OUT/README.md" README.md
  echo "README.md: the table of the performance goals rewritten"
fi
