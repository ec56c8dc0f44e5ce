#!/bin/sh
# Configures and builds. Usage: scripts/build.sh [build-dir] [extra cmake arguments...]
# SLM_TARGETS limits the build to some targets.
set -eu
. "$(dirname "$0")/env.sh"
dir=${1:-"$repo/build"}
[ $# -gt 0 ] && shift
cmake -S "$repo" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j "$jobs" ${SLM_TARGETS:+--target $SLM_TARGETS}
