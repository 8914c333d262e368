# Shared by run.sh and test.sh (sourced, not run).

# The number of build and test jobs: $JOBS when it is set (a positive whole
# number), else one per processor.
k73_jobs() {
  local jobs=${JOBS:-}
  if [ -z "$jobs" ]; then
    nproc
  elif [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "$jobs"
  else
    echo "JOBS must be a positive whole number, not \"$jobs\"" >&2
    return 1
  fi
}

# A runtime folder for the programs (Qt wants one, mode 700, owned by the
# user) where the session gives none: the same folder at every start, kept
# under the temporary folder, so that starts do not leave a new one each.
# Prints the folder.
k73_runtime_dir() {
  if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -d "$XDG_RUNTIME_DIR" ] && [ -O "$XDG_RUNTIME_DIR" ]; then
    echo "$XDG_RUNTIME_DIR"
    return 0
  fi
  local dir="${TMPDIR:-/tmp}/k73-runtime-$(id -u)"
  # Another user's folder, or a link put there, is never used.
  if { [ -e "$dir" ] || [ -L "$dir" ]; } && { [ -L "$dir" ] || [ ! -d "$dir" ] || [ ! -O "$dir" ]; }; then
    mktemp -d "${TMPDIR:-/tmp}/k73-runtime.XXXXXX"
    return 0
  fi
  mkdir -p "$dir"
  chmod 700 "$dir"
  echo "$dir"
}
