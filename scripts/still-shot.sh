# Sourced by the scripts that photograph a program's window (play-sample.sh, show-editor.sh).
#
# still_shot PID LOG SHOT WHAT FIND: polls the window whose id the command FIND prints until two
# shots of it in a row agree and show more than black, and writes that picture to SHOT;
# still_window is then the window's id. The limit is SLM_STILL_SECONDS (default 120) on the clock,
# not a number of tries: a loaded machine takes longer for each. When the program PID ends first
# or no still picture comes, the program's LOG goes to the error output with a line that names
# WHAT and what was seen last (no window, a window not shown, black, or changing), the last shot
# stays beside SHOT, and the script ends with 1.
still_shot() {
  pid=$1 log=$2 shot=$3 what=$4 find=$5
  now="$shot.now.png"
  last="$shot.last.png"
  rm -f "$shot" "$now" "$last"
  seen="no window"
  end=$(($(date +%s) + ${SLM_STILL_SECONDS:-120}))
  while [ "$(date +%s)" -lt "$end" ]; do
    sleep 0.2
    if ! kill -0 "$pid" 2>/dev/null; then
      cat "$log" >&2
      echo "$what: the program ended before its window showed" >&2
      exit 1
    fi
    still_window=$($find) || continue
    [ -n "$still_window" ] || continue
    seen="a window not shown"
    info=$(xwininfo -id "$still_window" 2>/dev/null) || continue
    echo "$info" | grep -q "IsViewable" || continue
    geometry=$(echo "$info" | awk '/-geometry/ {print $2}')
    xwd -root -silent | convert xwd:- -crop "$geometry" +repage "$now" || continue
    if [ "$(convert "$now" -format '%[max]' info:)" = 0 ]; then
      seen="a black window"
    elif [ -f "$last" ]; then
      differing=$(compare -metric AE "$now" "$last" null: 2>&1) || true
      if [ "$differing" = 0 ]; then
        mv "$now" "$shot"
        rm -f "$last"
        return 0
      fi
      seen="a changing window ($differing pixels between two shots)"
    fi
    mv "$now" "$last"
  done
  cat "$log" >&2
  echo "$what: no still picture of the window within ${SLM_STILL_SECONDS:-120} s; last seen: $seen" >&2
  exit 1
}
