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
rm -f "$shot" "$out/last.png"
set -- -filename "$show"
[ "${SLM_PLAYER_PACKED:-}" = 1 ] && set --
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} SDL_VIDEODRIVER=x11 "$player" "$@" -time "$time" >"$out/player.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
# The window is found by its caption; the picture is taken once two shots in a row agree and show
# more than black. Polled for at most a minute.
tries=0
while [ $tries -lt 300 ]; do
  tries=$((tries + 1))
  sleep 0.2
  if ! kill -0 $pid 2>/dev/null; then
    cat "$out/player.log" >&2
    echo "play-sample: the player ended before its window showed the show" >&2
    exit 1
  fi
  info=$(xwininfo -name "Sample show" 2>/dev/null) || continue
  echo "$info" | grep -q "IsViewable" || continue
  geometry=$(echo "$info" | awk '/-geometry/ {print $2}')
  xwd -root -silent | convert xwd:- -crop "$geometry" +repage "$out/now.png"
  if [ -f "$out/last.png" ] && [ "$(convert "$out/now.png" -format '%[max]' info:)" != 0 ] &&
    [ "$(compare -metric AE "$out/now.png" "$out/last.png" null: 2>&1)" = 0 ]; then
    mv "$out/now.png" "$shot"
    rm -f "$out/last.png"
    echo "$shot"
    exit 0
  fi
  mv "$out/now.png" "$out/last.png"
done
cat "$out/player.log" >&2
echo "play-sample: no still picture of the show within a minute" >&2
exit 1
