#!/bin/sh
# Runs one test program under AddressSanitizer. LeakSanitizer's own thread tracer now and then dies
# at exit (signal 11 while it stops the GL driver's threads), after every test has passed; on two
# busy cores that can happen run after run. Such a run is tried again, up to three times, leaks
# still checked; should the tracer die every time, a last run checks everything but leaks, and says
# so. Any other failure stands.
out=$(mktemp) || exit 1
tracer_died() {
  [ "$rc" -ne 0 ] && grep -q "^Tracer caught signal" "$out" && grep -q "^\[  PASSED  \]" "$out" &&
    ! grep -q "^\[  FAILED  \]" "$out"
}
tries=0
while :; do
  "$@" >"$out" 2>&1
  rc=$?
  cat "$out"
  tracer_died || break
  tries=$((tries + 1))
  if [ "$tries" -gt 3 ]; then
    echo "LeakSanitizer's tracer crashed in every run; running once more without the leak check"
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$@"
    rc=$?
    break
  fi
  echo "LeakSanitizer's tracer crashed after the tests passed; running once more"
done
rm -f "$out"
exit "$rc"
