# Sourced by the build scripts: where things are and how the build is cached.
repo=$(cd "$(dirname "$0")/.." && pwd)
export CCACHE_BASEDIR="$repo"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=include_file_mtime,include_file_ctime,pch_defines,time_macros
# SLM_JOBS caps the parallel jobs (default: every core).
jobs=${SLM_JOBS:-$(nproc 2>/dev/null || echo 2)}
# CI builds carry no debug information (faster, smaller); anywhere else they keep it.
ci_opts=""
if [ "${CI:-}" = true ]; then ci_opts="-DSLM_DEBUG_INFO=OFF"; fi
