#!/bin/sh
# Builds the programs, opens the sample project in the editor and prints the path of a screenshot
# of its main window, then plays the sample show in the player (both under Xvfb when there is no
# display); the last line is the path of a screenshot of the playing show.
set -eu
. "$(dirname "$0")/env.sh"
SLM_TARGETS="SlmViewer5 Photavia Intermode" "$repo/scripts/build.sh" "$repo/build"
bin="$repo/build/bin"
"$bin/SlmViewer5" -version
"$bin/Photavia" -version
echo "Intermode: $(nm -D --defined-only "$bin/libIntermode.so" | awk '{print $3}' | tr '\n' ' ')"
SLM_EDITOR="$bin/Photavia" "$repo/scripts/show-editor.sh" "$repo/build/sample"
SLM_PLAYER="$bin/SlmViewer5" "$repo/scripts/play-sample.sh" "$repo/build/sample"
