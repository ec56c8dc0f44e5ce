#!/bin/sh
# Writes the sample show into a folder (default build/sample): a project file "Sample.slm" of three
# one-minute slides, whose pictures ImageMagick draws here. Usage: scripts/sample-show.sh [folder]
set -eu
. "$(dirname "$0")/env.sh"
out=${1:-"$repo/build/sample"}
mkdir -p "$out"
out=$(cd "$out" && pwd)
convert -size 640x480 gradient:'#ff6a00'-'#1e3c72' -depth 8 "$out/Dawn.png"
convert -size 640x480 xc:'#203040' -fill '#f0c020' -draw 'circle 320,240 320,100' \
  -fill '#ffffff' -draw 'rectangle 40,400 600,440' -depth 8 "$out/Sun.png"
# Slides 1 and 3 show the pictures (named by their full paths, as the editor writes them), slide 2
# the plain colour #ff8040 (stored blue-green-red); the show is a borderless 640 x 480 window that
# stays at its end.
printf '\357\273\277[Main]\r\nMinorVersion=33\r\nopt_scr_full=0\r\nopt_scr_width=640\r\nopt_scr_height=480\r\nopt_withoutborder=1\r\nopt_repeat=stop\r\nopt_scr_caption=Sample show\r\n[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=60000\r\nopt_synchpos2=120000\r\nopt_synchpos3=180000\r\n[Slide1]\r\nbstyle=2\r\nbfn=%s/Dawn.png\r\n[Slide2]\r\nbstyle=1\r\nbcolor=4227327\r\n[Slide3]\r\nbstyle=2\r\nbfn=%s/Sun.png\r\n' "$out" "$out" >"$out/Sample.slm"
echo "$out/Sample.slm"
