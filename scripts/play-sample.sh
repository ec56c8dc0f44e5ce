#!/bin/sh
# Plays the sample show (scripts/sample-show.sh) in the player and prints the path of a screenshot of
# its window at show time 30 s (a still moment of the first slide; SLM_SHOW_TIME another time). Without a display the player
# runs under an Xvfb started here. Usage: scripts/play-sample.sh [folder]; SLM_PLAYER names the
# player program (default build/bin/SlmViewer5), which opens the sample project, or with
# SLM_PLAYER_PACKED=1 the show packed at its own end.
set -eu
. "$(dirname "$0")/env.sh"
out=${1:-"$repo/build/sample"}
player=${SLM_PLAYER:-"$repo/build/bin/SlmViewer5"}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$repo/scripts/play-sample.sh" "$out"
fi
show=$("$repo/scripts/sample-show.sh" "$out")
time=${SLM_SHOW_TIME:-30000}
shot="$out/Sample-$time.png"
set -- -filename "$show"
[ "${SLM_PLAYER_PACKED:-}" = 1 ] && set --
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} SDL_VIDEODRIVER=x11 "$player" "$@" -time "$time" >"$out/player.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
# The window is found by its caption; the picture is taken once two shots in a row agree and show
# more than black.
. "$repo/scripts/still-shot.sh"
find_show() { xwininfo -name "Sample show" 2>/dev/null | awk '/Window id:/ {print $4}'; }
still_shot $pid "$out/player.log" "$shot" play-sample find_show
echo "$shot"
