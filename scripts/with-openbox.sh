#!/usr/bin/env bash
# Runs a command on the current X display under the openbox window manager:
# starts openbox, waits until it manages the screen, runs the command, then
# ends openbox. The command's exit status is the script's.
set -uo pipefail

log=$(mktemp /tmp/k73-openbox.XXXXXX)
wm=""
trap '[ -n "$wm" ] && kill "$wm" 2>/dev/null; [ -n "$wm" ] && wait "$wm" 2>/dev/null; rm -f "$log"' EXIT

managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q '#'; }

# A busy machine may take a while to bring openbox up; one that ended early
# (it could not take the screen yet) is started again.
for attempt in 1 2 3; do
  openbox --sm-disable >>"$log" 2>&1 &
  wm=$!
  for _ in $(seq 1 300); do
    managed && break
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.1
  done
  managed && break
  kill "$wm" 2>/dev/null
  wait "$wm" 2>/dev/null
  wm=""
  echo "with-openbox: openbox did not start (attempt $attempt)" >&2
done
if ! managed; then
  echo "with-openbox: openbox did not start; its output:" >&2
  cat "$log" >&2
  exit 1
fi

"$@"
