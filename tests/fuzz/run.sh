#!/usr/bin/env bash
# tests/fuzz/run.sh SECONDS [TARGET...]
#
# Builds the fuzz targets with clang and libFuzzer (ASan + UBSan) in its own
# folder (build-fuzz, or $K73_FUZZ_BUILD), runs each target (all, or those
# named) for SECONDS on a corpus that grows from run to run, then runs the long
# monkey run of the real program under Xvfb (skipped with K73_FUZZ_NO_MONKEY=1).
#
# An input that breaks a property or crashes is copied into
# tests/data/fuzz/regressions/<target>/, where the normal test suite replays it
# from then on: fix the fault, then commit the file.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-}
if [[ -z "$seconds" || ! "$seconds" =~ ^[0-9]+$ ]]; then
  echo "usage: tests/fuzz/run.sh SECONDS [TARGET...]" >&2
  exit 2
fi
shift
build=${K73_FUZZ_BUILD:-$root/build-fuzz}
jobs=${K73_FUZZ_JOBS:-4}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK73_FUZZ=ON >/dev/null
cmake --build "$build" -j"$jobs" --target k73_fuzzers

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$root"/tests/fuzz/fuzz_*.cpp; do
    name=$(basename "$src" .cpp)
    targets+=("${name#fuzz_}")
  done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0}
# The reading target loads the speech dictionary; keep per-user settings away.
export XDG_CONFIG_HOME=${XDG_CONFIG_HOME:-$(mktemp -d)}
export QT_QPA_PLATFORM=offscreen

status=0
summary=()
for t in "${targets[@]}"; do
  bin="$build/tests/fuzz/fuzz_$t"
  if [ ! -x "$bin" ]; then
    echo "no fuzz target $t" >&2
    exit 2
  fi
  corpus="$build/fuzz-corpus/$t"
  findings="$build/fuzz-findings/$t"
  seeds="$root/tests/data/fuzz/seeds/$t"
  regressions="$root/tests/data/fuzz/regressions/$t"
  mkdir -p "$corpus" "$findings"
  echo "== $t for ${seconds}s"
  log="$build/fuzz-findings/$t.log"
  # Flags of this target, one "name=value" a line in fuzz_<target>.options.
  extra=()
  if [ -f "$root/tests/fuzz/fuzz_$t.options" ]; then
    while read -r flag; do
      [ -n "$flag" ] && extra+=("-$flag")
    done <"$root/tests/fuzz/fuzz_$t.options"
  fi
  set +e
  "$bin" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 "${extra[@]}" \
    -artifact_prefix="$findings/" "$corpus" "$seeds" 2>&1 | tee "$log" | grep -E '^(#[0-9]+.*(DONE|pulse))|ERROR|property failed|stat::' 
  rc=${PIPESTATUS[0]}
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  secs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  summary+=("$t: ${runs:-?} runs, ${secs:-?} runs/s, exit $rc")
  if [ "$rc" -ne 0 ]; then
    status=1
    mkdir -p "$regressions"
    for f in "$findings"/crash-* "$findings"/leak-* "$findings"/timeout-* "$findings"/oom-*; do
      [ -e "$f" ] || continue
      cp "$f" "$regressions/"
      echo "   kept $(basename "$f") in tests/data/fuzz/regressions/$t/"
    done
  fi
done

if [ "${K73_FUZZ_NO_MONKEY:-0}" != 1 ] && [ -f "$root/tests/e2e/tst_monkey.cpp" ]; then
  echo "== long monkey run"
  cmake --build "$build" -j"$jobs" --target K73 e2e_tst_monkey inipreset k73_samples k73_sample_routes
  set +e
  # QtTest ends a test function after 300 s of its own; the long run needs
  # the two hours ctest gives it (QTEST_FUNCTION_TIMEOUT is in milliseconds).
  K73_MONKEY_PRESSES=${K73_MONKEY_PRESSES:-20000} QTEST_FUNCTION_TIMEOUT=7200000 \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    env QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy ctest --test-dir "$build" -R '^e2e\.monkey$' \
    --output-on-failure --timeout 7200
  rc=$?
  set -e
  summary+=("monkey: exit $rc")
  [ "$rc" -eq 0 ] || status=1
fi

echo "== summary"
printf '%s\n' "${summary[@]}"
exit $status
