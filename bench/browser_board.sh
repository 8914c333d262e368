#!/usr/bin/env bash
# The browser alternative to the board: a 12-column HTML board whose stop
# name scrolls by a CSS animation, shown by headless Chromium. Prints the
# processor time of all of Chromium's processes while the name scrolls and
# the resident memory of all of them, for comparison with the program's own
# figures (bench/run.sh).
#
#   bench/browser_board.sh [seconds]
set -uo pipefail
cd "$(dirname "$0")"
SECONDS_MEASURED=${1:-10}
BROWSER=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$BROWSER" ]; then
  echo "browser_board: Chromium is not installed: not measured"
  exit 0
fi
PROFILE=$(mktemp -d /tmp/k73-browser.XXXXXX)
trap 'kill -- -$PID 2>/dev/null; wait $PID 2>/dev/null; rm -rf "$PROFILE"' EXIT
setsid "$BROWSER" --headless=new --no-sandbox --disable-gpu --no-first-run --disable-extensions \
  --user-data-dir="$PROFILE" --window-size=1280,400 "file://$PWD/browser_board.html" >/dev/null 2>&1 &
PID=$!
sleep 3 # loaded, the animation running

# Processor ticks of every process of the browser's session.
ticks() {
  local sum=0 pid
  for pid in $(ps -s "$PID" -o pid= 2>/dev/null); do
    [ -r "/proc/$pid/stat" ] || continue
    set -- $(sed 's/^.*) //' "/proc/$pid/stat")
    sum=$((sum + ${12} + ${13}))
  done
  echo "$sum"
}
t0=$(ticks)
sleep "$SECONDS_MEASURED"
t1=$(ticks)
hz=$(getconf CLK_TCK)
rss=$(ps -s "$PID" -o rss= | awk '{s += $1} END {printf "%.1f", s / 1024}')
count=$(ps -s "$PID" -o pid= | wc -l)
awk -v d=$((t1 - t0)) -v hz="$hz" -v s="$SECONDS_MEASURED" \
  'BEGIN {printf "%-52s %7.2f %%    (all of its processes)\n", "CPU, Chromium, 12-column HTML board, name scrolling", 100 * d / hz / s}'
printf "%-52s %7.1f MB   (%d processes)\n" "resident memory, Chromium, the same board" "$rss" "$count"
