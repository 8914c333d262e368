#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the unit and widget
# tests headless, the end-to-end tests against the real program under Xvfb
# (bare, then under the openbox window manager), then the whole suite again in
# an AddressSanitizer + UBSan build.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh

./scripts/install-deps.sh

# JOBS=2 ./test.sh builds and runs the tests with two jobs (default: one per
# processor).
JOBS=$(k73_jobs)
XDG_RUNTIME_DIR=$(k73_runtime_dir)
export XDG_RUNTIME_DIR
export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=dummy
# Tests keep per-user settings (the speech engine's) away from the real home.
K73_TEST_HOME=$(mktemp -d /tmp/k73-home.XXXXXX)
export XDG_CONFIG_HOME="$K73_TEST_HOME/config"

unit_tests() {
  ctest --test-dir "$1" -LE e2e --output-on-failure -j"$JOBS"
}

e2e_tests() {
  local dir=$1
  shift
  xvfb-run -a -s "-screen 0 1280x1024x24" "$@" \
    env QT_QPA_PLATFORM=xcb ctest --test-dir "$dir" -L e2e --output-on-failure
}

echo "== release build with warnings as errors"
# Both builds keep line tables only (-g1): backtraces and sanitizer reports
# still name file and line, and the builds take about a fifth less time.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK73_WERROR=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
cmake --build build -j"$JOBS"
unit_tests build

# The end-to-end tests spend most of their time waiting on the program (lamp
# tests, window managers, timers), so the sanitizer build compiles meanwhile,
# at a lower priority than the tests' programs so that it does not slow them.
# Its output is shown once the end-to-end tests are done.
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build (in the background, log: build-asan.log)"
# The benchmarks were built (and so compile) in the release build; the
# sanitizer build is for the tests alone.
# It runs in a process group of its own, so that an early failure in the
# foreground leaves no compiler running behind it.
setsid -w bash -c 'cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DK73_SANITIZE=ON -DK73_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 &&
  nice -n 10 cmake --build build-asan -j"$1"' asan-build "$JOBS" >build-asan.log 2>&1 &
asan_build=$!
trap 'kill -- -"$asan_build" 2>/dev/null || kill "$asan_build" 2>/dev/null || true' EXIT

echo "== end-to-end tests (release build, bare X server)"
e2e_tests build

echo "== end-to-end tests again under a window manager (openbox)"
e2e_tests build ./scripts/with-openbox.sh

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build: waiting for it"
asan_status=0
wait "$asan_build" || asan_status=$?
trap - EXIT
cat build-asan.log
if [ "$asan_status" -ne 0 ]; then
  echo "the sanitizer build failed (exit $asan_status)" >&2
  exit "$asan_status"
fi

echo "== AddressSanitizer + UndefinedBehaviorSanitizer tests"
# Leaks are errors; the one suppression is a leak inside libdbus at exit.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
unit_tests build-asan
e2e_tests build-asan
