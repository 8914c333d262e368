#!/usr/bin/env bash
# The helpers run.sh and test.sh share (scripts/common.sh): the job count
# from JOBS, and one runtime folder used again at every start.
set -uo pipefail
. "$1/scripts/common.sh"

failures=0
check() { # description, expected, actual
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected \"$2\", got \"$3\""
    failures=$((failures + 1))
  else
    echo "PASS: $1"
  fi
}

# JOBS: unset or empty means one job per processor; a positive number is
# taken as it is; anything else is refused with a message.
while IFS='|' read -r value expected; do
  if out=$(JOBS=$value k73_jobs 2>/dev/null); then got=$out; else got=refused; fi
  check "JOBS=\"$value\"" "$expected" "$got"
done <<TABLE
|$(nproc)
2|2
1|1
16|16
0|refused
-3|refused
two|refused
2 ; rm -rf x|refused
TABLE

tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT

# Without a runtime folder from the session, every start gets the same one,
# private to the user, and no new folder is left behind.
first=$(unset XDG_RUNTIME_DIR; TMPDIR=$tmp k73_runtime_dir)
second=$(unset XDG_RUNTIME_DIR; TMPDIR=$tmp k73_runtime_dir)
check "the same folder at every start" "$first" "$second"
check "one folder in the temporary folder" "1" "$(find "$tmp" -mindepth 1 -maxdepth 1 | wc -l)"
check "mode 700" "700" "$(stat -c %a "$first")"
chmod 755 "$first"
third=$(unset XDG_RUNTIME_DIR; TMPDIR=$tmp k73_runtime_dir)
check "a folder opened up is made private again" "700" "$(stat -c %a "$third")"
# A runtime folder the session gives is kept.
given=$(XDG_RUNTIME_DIR=$tmp k73_runtime_dir)
check "the session's folder" "$tmp" "$given"
# A link in its place is not followed: a new private folder is made instead.
other=$(mktemp -d)
linktmp=$(mktemp -d)
ln -s "$other" "$linktmp/k73-runtime-$(id -u)"
linked=$(unset XDG_RUNTIME_DIR; TMPDIR=$linktmp k73_runtime_dir)
check "a link is not used" "no" "$([ "$linked" = "$linktmp/k73-runtime-$(id -u)" ] && echo yes || echo no)"
check "the new folder is a real folder" "yes" "$([ -d "$linked" ] && [ ! -L "$linked" ] && echo yes || echo no)"
rm -rf "$other" "$linktmp"

exit $((failures > 0))
