#!/bin/sh
# Runs one test program under AddressSanitizer. LeakSanitizer's own thread tracer now and then dies
# at exit (signal 11 while it stops the GL driver's threads), after every test has passed; that run
# is tried once more, leaks still checked. Any other failure stands.
out=$(mktemp) || exit 1
"$@" >"$out" 2>&1
rc=$?
cat "$out"
if [ "$rc" -ne 0 ] && grep -q "^Tracer caught signal" "$out" && grep -q "^\[  PASSED  \]" "$out" &&
   ! grep -q "^\[  FAILED  \]" "$out"; then
  echo "LeakSanitizer's tracer crashed after the tests passed; running once more"
  "$@"
  rc=$?
fi
rm -f "$out"
exit "$rc"
