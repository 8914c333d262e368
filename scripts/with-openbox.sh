#!/usr/bin/env bash
# Runs a command on the current X display under the openbox window manager:
# starts openbox, waits until it manages the screen, runs the command, then
# ends openbox. The command's exit status is the script's.
set -uo pipefail

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null' EXIT

for _ in $(seq 1 100); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q '#'; then
    break
  fi
  sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q '#'; then
  echo "with-openbox: openbox did not start" >&2
  exit 1
fi

"$@"
