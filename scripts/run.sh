#!/bin/sh
# Builds the programs and shows what they can do.
set -eu
. "$(dirname "$0")/env.sh"
SLM_TARGETS="SlmViewer5 Photavia Intermode" "$repo/scripts/build.sh" "$repo/build"
bin="$repo/build/bin"
"$bin/SlmViewer5"
"$bin/Photavia"
echo "Intermode: $(nm -D --defined-only "$bin/libIntermode.so" | awk '{print $3}' | tr '\n' ' ')"
