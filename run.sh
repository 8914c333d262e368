#!/usr/bin/env bash
# Installs what is needed, builds a release, and starts the simulator on the
# bundled sample routes (type a route on the keypad, e.g. 系統 1 区間 1 リセット).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release
cmake --build build-release -j"$(nproc)"
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/k73-runtime.XXXXXX)
  export XDG_RUNTIME_DIR
fi
# With the data folders left empty in the options, the program reads the
# route files from the current folder: start it inside the sample folder.
cd build-release/sample
exec ../K73 "$@"
