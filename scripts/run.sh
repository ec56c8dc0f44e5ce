#!/bin/sh
# Builds the programs, shows what they can do, and plays the sample show in the player (under Xvfb
# when there is no display); the last line is the path of a screenshot of the playing show.
set -eu
. "$(dirname "$0")/env.sh"
SLM_TARGETS="SlmViewer5 Photavia Intermode" "$repo/scripts/build.sh" "$repo/build"
bin="$repo/build/bin"
"$bin/SlmViewer5" -version
"$bin/Photavia"
echo "Intermode: $(nm -D --defined-only "$bin/libIntermode.so" | awk '{print $3}' | tr '\n' ' ')"
SLM_PLAYER="$bin/SlmViewer5" "$repo/scripts/play-sample.sh" "$repo/build/sample"
