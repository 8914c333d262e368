#!/usr/bin/env bash
# Installs what is needed, builds a release, and starts the simulator on the
# bundled sample routes (type a route on the keypad, e.g. 系統 1 区間 1 リセット).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh
# JOBS=2 ./run.sh builds with two jobs (default: one per processor).
JOBS=$(k73_jobs)

./scripts/install-deps.sh
# Only what it runs: the program, its tools and the samples (no tests, no
# benchmarks; ./test.sh builds those).
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build-release -j"$JOBS"
XDG_RUNTIME_DIR=$(k73_runtime_dir)
export XDG_RUNTIME_DIR
# The first start uses the sample sounds; later starts keep what the program
# saved at its last exit.
if [ ! -e build-release/K73.in4 ]; then
  build-release/tools/inipreset/inipreset -o build-release/K73.in4 ||
    echo "run.sh: could not write the sample settings; starting without them" >&2
fi
# With the data folders left empty in the options, the program reads the
# route files from the current folder: start it inside the sample folder.
cd build-release/sample
exec ../K73 "$@"
