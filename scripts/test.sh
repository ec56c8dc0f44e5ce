#!/bin/sh
# Builds and runs every test. SLM_SANITIZE=1 builds with AddressSanitizer and UBSan (in build-asan;
# with SLM_FUZZ=1 too, in build-fuzz with clang), SLM_TSAN=1 with ThreadSanitizer (in build-tsan).
# Extra arguments go to ctest (for example -R UTF8).
set -eu
. "$(dirname "$0")/env.sh"
"$repo/scripts/install-deps.sh"

dir="$repo/build"
opts=""
# Sanitizer builds make only what the tests run: the benchmarks are measured in the plain build.
if [ "${SLM_SANITIZE:-0}" = 1 ]; then dir="$repo/build-asan"; opts="-DSLM_SANITIZE=ON -DSLM_BUILD_BENCH=OFF"; fi
# CI adds SLM_FUZZ=1: clang builds the tests in build-fuzz, the libraries with libFuzzer's coverage,
# and scripts/fuzz.sh then links its targets to that one compile of the libraries.
if [ "${SLM_SANITIZE:-0}" = 1 ] && [ "${SLM_FUZZ:-0}" = 1 ]; then
  dir="$repo/build-fuzz"; opts="$opts -DSLM_FUZZ=ON -DSLM_BUILD_TESTS=ON"; export CC=clang CXX=clang++
fi
# SLM_TSAN_SUITES (a regular expression of suite name beginnings) limits a ThreadSanitizer run to
# those suites, and its build to the test sources that define them.
if [ "${SLM_TSAN:-0}" = 1 ]; then
  dir="$repo/build-tsan"; opts="-DSLM_TSAN=ON -DSLM_BUILD_BENCH=OFF -DSLM_TSAN_SUITES=${SLM_TSAN_SUITES:-}"
fi
if [ "${SLM_TSAN:-0}" = 1 ] && [ -n "${SLM_TSAN_SUITES:-}" ]; then set -- -R "^(${SLM_TSAN_SUITES})" "$@"; fi
"$repo/scripts/build.sh" "$dir" $ci_opts $opts

# Headless: no display, no sound card.
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
cd "$dir"
# Tests labelled long play minutes of real time: CI runs them, other runs when SLM_LONG=1.
if [ "${CI:-}" != true ] && [ "${SLM_LONG:-0}" != 1 ]; then
  exec ctest --output-on-failure --timeout 300 -j "$jobs" -LE long "$@"
fi
# They mostly wait for the clock, so they run beside the others instead of holding one of the few
# job slots for minutes; their output follows the others'. The others run niced: a test that plays
# music in real time measures the sound thread's pace, which a machine busy with them would
# otherwise starve for seconds at a time.
if ! ctest -N -L long "$@" | grep -q "^Total Tests: [1-9]"; then
  exec ctest --output-on-failure --timeout 300 -j "$jobs" -LE long "$@"
fi
long_log=$(mktemp)
ctest --output-on-failure --timeout 300 -L long "$@" >"$long_log" 2>&1 &
long_pid=$!
rc=0
nice -n 10 ctest --output-on-failure --timeout 300 -j "$jobs" -LE long "$@" || rc=$?
long_rc=0
wait "$long_pid" || long_rc=$?
cat "$long_log"
rm -f "$long_log"
[ "$rc" = 0 ] && [ "$long_rc" = 0 ]
