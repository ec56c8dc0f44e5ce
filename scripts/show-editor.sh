#!/bin/sh
# Opens the sample project (data/Examples/Sample Project/Wedding-Demo.slm) in the editor under
# openbox and prints the path of a screenshot of its main window, then closes the window, which ends
# the editor. Without a display the editor runs under an Xvfb started here. The editor keeps its
# settings in a folder of its own here (build/editor-home), never in the user's.
# Usage: scripts/show-editor.sh [folder for the screenshot]; SLM_EDITOR names the program (default
# build/bin/Photavia).
set -eu
. "$(dirname "$0")/env.sh"
out=${1:-"$repo/build/sample"}
editor=${SLM_EDITOR:-"$repo/build/bin/Photavia"}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$repo/scripts/show-editor.sh" "$out"
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
sample="$repo/data/Examples/Sample Project/Wedding-Demo.slm"
home="$repo/build/editor-home"
mkdir -p "$home"
shot="$out/Photavia.png"
pids=""
trap 'for p in $pids; do kill $p 2>/dev/null || true; done' EXIT
# A window manager closes the window as a user would (Alt+F4); one already running is used.
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
  openbox --sm-disable >/dev/null 2>&1 &
  pids="$!"
  tries=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || { echo "show-editor: openbox did not start" >&2; exit 1; }
    sleep 0.1
  done
fi
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} \
  SDL_VIDEODRIVER=x11 "$editor" "$sample" >"$out/editor.log" 2>&1 &
editor_pid=$!
pids="$pids $editor_pid"
# The main window is found by its caption; the picture is taken once two shots in a row agree.
. "$repo/scripts/still-shot.sh"
find_editor() { xdotool search --onlyvisible --name ' - Photavia$' 2>/dev/null | head -1; }
still_shot $editor_pid "$out/editor.log" "$shot" show-editor find_editor
window=$still_window
xdotool windowactivate --sync "$window" key alt+F4 || true
code=0
wait $editor_pid || code=$?
pids=$(echo "$pids" | sed "s/ *$editor_pid//")
if [ $code -ne 0 ]; then
  cat "$out/editor.log" >&2
  echo "show-editor: the editor ended with $code after its window closed" >&2
  exit 1
fi
echo "$shot"
