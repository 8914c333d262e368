#!/usr/bin/env bash
# tests/e2e/soak.sh N [CTEST-ARGS...]
#
# Runs the end-to-end set N times while stress-ng keeps the processors busy,
# each time on a bare X server and then under openbox, and counts the
# failures. Not part of CI: it shows whether a test (or the program) depends
# on timing that a loaded machine does not give.
#
# The build folder is $K73_BUILD (default: build); it must be built already.
# Logs of failed runs go to $K73_BUILD/soak/. Extra arguments go to ctest
# (for example -R ticket to soak one test). K73_SOAK_LOAD sets the stress-ng
# workers (default: one per processor this script may use, 90% load each).
# K73_SOAK_JOBS=P runs P rounds side by side, each on its own X servers with
# its own settings, runtime and screenshot folders (default 1). The script
# keeps to the processors it is given: `taskset -c 2-11 tests/e2e/soak.sh 20`
# loads and tests on those ten only.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-}
if [[ -z "$runs" || ! "$runs" =~ ^[0-9]+$ ]]; then
  echo "usage: tests/e2e/soak.sh N [CTEST-ARGS...]" >&2
  exit 2
fi
shift
jobs=${K73_SOAK_JOBS:-1}
if [[ ! "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "soak: K73_SOAK_JOBS must be a positive number" >&2
  exit 2
fi
build=${K73_BUILD:-$root/build}
if [ ! -x "$build/K73" ]; then
  echo "soak: no program in $build (build it first, or set K73_BUILD)" >&2
  exit 2
fi
command -v stress-ng >/dev/null || { echo "soak: stress-ng is missing (scripts/install-deps.sh)" >&2; exit 2; }

logs="$build/soak"
mkdir -p "$logs"
scratch=$(mktemp -d /tmp/k73-soak.XXXXXX)
export SDL_AUDIODRIVER=dummy

load=${K73_SOAK_LOAD:-$(nproc)}
stress-ng --cpu "$load" --cpu-load 90 --timeout 0 --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null; rm -rf "$scratch"' EXIT

# The X display number for a run of worker w: each worker has its own
# numbers (w, w + jobs, …, from 300 up), so that two runs side by side never
# race for one (xvfb-run -a picks the first free number, and two starting
# at once can pick the same); one some other server holds is passed over.
display_for() {
  local n=$((300 + $1))
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do
    n=$((n + jobs))
  done
  echo "$n"
}

# Worker w runs rounds w+1, w+1+jobs, …; each run's result is one line in
# $scratch/result-<round>-<mode>: "passed SECONDS" or "failed NAMES".
worker() {
  local w=$1 i mode log wm start names
  local home="$scratch/worker$w"
  mkdir -p "$home/config" "$home/runtime" "$home/shots"
  chmod 700 "$home/runtime"
  export XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" K73_SCREENSHOTS="$home/shots"
  for ((i = w + 1; i <= runs; i += jobs)); do
    for mode in bare openbox; do
      log="$logs/run$i-$mode.log"
      wm=()
      [ "$mode" = openbox ] && wm=("$root/scripts/with-openbox.sh")
      start=$SECONDS
      if xvfb-run -n "$(display_for "$w")" -s "-screen 0 1280x1024x24" "${wm[@]}" env QT_QPA_PLATFORM=xcb \
        ctest --test-dir "$build" -L e2e --output-on-failure "$@" >"$log" 2>&1; then
        echo "passed $((SECONDS - start))" >"$scratch/result-$i-$mode"
        echo "run $i $mode: passed ($((SECONDS - start)) s)"
        rm -f "$log"
      else
        names=$(sed -n 's/^[[:space:]]*[0-9]* - \(e2e\.[a-z_0-9]*\|elements\.[a-z_0-9]*\) .*/\1/p' "$log" | tr '\n' ' ')
        echo "failed $names" >"$scratch/result-$i-$mode"
        echo "run $i $mode: FAILED: $names(log: $log)"
      fi
    done
  done
}

pids=()
for ((w = 0; w < jobs && w < runs; ++w)); do
  worker "$w" "$@" &
  pids+=($!)
done
for p in "${pids[@]}"; do
  wait "$p"
done

failed=0
declare -A failures=()
for i in $(seq 1 "$runs"); do
  for mode in bare openbox; do
    result=$(cat "$scratch/result-$i-$mode" 2>/dev/null || echo "failed no-result")
    if [[ "$result" != passed* ]]; then
      failed=$((failed + 1))
      for n in ${result#failed}; do failures[$n]=$((${failures[$n]:-0} + 1)); done
    fi
  done
done

echo "== soak: $runs runs bare and under openbox ($jobs at once), under stress-ng --cpu $load: $failed of $((2 * runs)) failed"
for n in "${!failures[@]}"; do
  echo "   $n: ${failures[$n]}"
done
[ "$failed" -eq 0 ]
