#!/usr/bin/env bash
# tests/e2e/soak.sh N [CTEST-ARGS...]
#
# Runs the end-to-end set N times while stress-ng keeps every processor busy,
# each time on a bare X server and then under openbox, and counts the
# failures. Not part of CI: it shows whether a test (or the program) depends
# on timing that a loaded machine does not give.
#
# The build folder is $K73_BUILD (default: build); it must be built already.
# Logs of failed runs go to $K73_BUILD/soak/. Extra arguments go to ctest
# (for example -R ticket to soak one test). K73_SOAK_LOAD sets the stress-ng
# workers (default: one per processor, 90% load each).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-}
if [[ -z "$runs" || ! "$runs" =~ ^[0-9]+$ ]]; then
  echo "usage: tests/e2e/soak.sh N [CTEST-ARGS...]" >&2
  exit 2
fi
shift
build=${K73_BUILD:-$root/build}
if [ ! -x "$build/K73" ]; then
  echo "soak: no program in $build (build it first, or set K73_BUILD)" >&2
  exit 2
fi
command -v stress-ng >/dev/null || { echo "soak: stress-ng is missing (scripts/install-deps.sh)" >&2; exit 2; }

logs="$build/soak"
mkdir -p "$logs"
export SDL_AUDIODRIVER=dummy
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "${XDG_RUNTIME_DIR}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/k73-runtime.XXXXXX)
  export XDG_RUNTIME_DIR
fi
chmod 700 "$XDG_RUNTIME_DIR"
XDG_CONFIG_HOME=$(mktemp -d /tmp/k73-soak-home.XXXXXX)
export XDG_CONFIG_HOME

load=${K73_SOAK_LOAD:-$(nproc)}
stress-ng --cpu "$load" --cpu-load 90 --timeout 0 --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null' EXIT

failed=0
declare -A failures=()
for i in $(seq 1 "$runs"); do
  for mode in bare openbox; do
    log="$logs/run$i-$mode.log"
    wm=()
    [ "$mode" = openbox ] && wm=("$root/scripts/with-openbox.sh")
    start=$SECONDS
    if xvfb-run -a -s "-screen 0 1280x1024x24" "${wm[@]}" env QT_QPA_PLATFORM=xcb \
      ctest --test-dir "$build" -L e2e --output-on-failure "$@" >"$log" 2>&1; then
      echo "run $i $mode: passed ($((SECONDS - start)) s)"
      rm -f "$log"
    else
      failed=$((failed + 1))
      names=$(sed -n 's/^[[:space:]]*[0-9]* - \(e2e\.[a-z_0-9]*\|elements\.[a-z_0-9]*\) .*/\1/p' "$log" | tr '\n' ' ')
      echo "run $i $mode: FAILED: $names(log: $log)"
      for n in $names; do failures[$n]=$((${failures[$n]:-0} + 1)); done
    fi
  done
done

echo "== soak: $runs runs bare and under openbox, under stress-ng --cpu $load: $failed of $((2 * runs)) failed"
for n in "${!failures[@]}"; do
  echo "   $n: ${failures[$n]}"
done
[ "$failed" -eq 0 ]
