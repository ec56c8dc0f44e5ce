#!/bin/sh
# Times a cold CI run as the slowest CI machine would do it: a fresh clone of HEAD, two cores, no
# compiler cache. Prints .ci/run's stage times and the total. Usage: scripts/ci-time.sh [cores]
set -eu
. "$(dirname "$0")/env.sh"
cores=${1:-0,1}
work=$(mktemp -d "${TMPDIR:-/tmp}/slm-ci-time-XXXXXX")
trap 'rm -rf "$work"' EXIT
git -C "$repo" clone -q --no-local "$repo" "$work/tree"
start=$(date +%s)
# A failed run keeps its whole log beside the work folder: the folder itself goes.
kept="${TMPDIR:-/tmp}/slm-ci-time.log"
CCACHE_DISABLE=1 taskset -c "$cores" "$work/tree/.ci/run" >"$work/log" 2>&1 ||
  { cp "$work/log" "$kept"; tail -n 60 "$work/log"; echo "== the whole log: $kept"; exit 1; }
grep -E '^== .*: [0-9]+ s$' "$work/log"
echo "== total: $(($(date +%s) - start)) s on cores $cores"
