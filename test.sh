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

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j"$JOBS"
  ctest --test-dir "$dir" -LE e2e --output-on-failure -j"$JOBS"
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    env QT_QPA_PLATFORM=xcb ctest --test-dir "$dir" -L e2e --output-on-failure
}

echo "== release build with warnings as errors"
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK73_WERROR=ON

echo "== end-to-end tests again under a window manager (openbox)"
xvfb-run -a -s "-screen 0 1280x1024x24" ./scripts/with-openbox.sh \
  env QT_QPA_PLATFORM=xcb ctest --test-dir build -L e2e --output-on-failure

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
# Leaks are errors; the one suppression is a leak inside libdbus at exit.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The benchmarks were built (and so compile) in the release build; the
# sanitizer build is for the tests alone.
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DK73_SANITIZE=ON -DK73_BENCH=OFF
