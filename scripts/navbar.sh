#!/bin/sh
# Draws the navigation bar "Video style" that new projects name into data/NavBar/Video style.zt (or
# the given folder): flat white shapes on a dark rounded bar, drawn here with ImageMagick, and the
# bar's NavBar.ini. The shipped copy was made by this script. Usage: scripts/navbar.sh [folder]
#
# The bar is 640 x 48 at scale 1. Button faces are 36 x 36, seven side by side in each state's
# picture in the order the video bar reads them: play, pause, sound, muted, backward, forward, exit.
set -eu
. "$(dirname "$0")/env.sh"
out=${1:-"$repo/data/NavBar/Video style.zt"}
mkdir -p "$out"
# png NAME ARGS...: draws the picture of the arguments into NAME.png (straight alpha, no dates).
png() {
  name=$1
  shift
  convert "$@" -strip -define png:exclude-chunks=date,time "PNG32:$out/$name.png"
}
# The seven faces in one colour, each 36 pixels right of the one before.
faces() {
  colour=$1
  name=$2
  png "$name" -size 252x36 xc:none -fill "$colour" -stroke none \
    -draw 'polygon 12,9 27,18 12,27' \
    -draw 'translate 36,0 rectangle 11,9 15,27' -draw 'translate 36,0 rectangle 21,9 25,27' \
    -draw 'translate 72,0 polygon 8,14 13,14 19,9 19,27 13,22 8,22' \
    -draw 'translate 72,0 rectangle 22,15 24,21' -draw 'translate 72,0 rectangle 26,12 28,24' \
    -draw 'translate 108,0 polygon 8,14 13,14 19,9 19,27 13,22 8,22' \
    -draw 'translate 144,0 polygon 18,9 9,18 18,27' -draw 'translate 144,0 polygon 27,9 18,18 27,27' \
    -draw 'translate 180,0 polygon 9,9 18,18 9,27' -draw 'translate 180,0 polygon 18,9 27,18 18,27' \
    -fill none -stroke "$colour" -strokewidth 3 \
    -draw 'translate 108,0 line 22,14 29,22' -draw 'translate 108,0 line 29,14 22,22' \
    -draw 'translate 216,0 line 10,10 26,26' -draw 'translate 216,0 line 26,10 10,26'
}
faces '#ffffff' normal
faces '#9fd3ff' hover
faces '#5aa9e6' click
# The bar's back: a rounded dark band whose 8-pixel ends stay as they are when it stretches.
png back -size 48x48 xc:none -fill 'rgba(20,20,24,0.78)' -draw 'roundrectangle 0,0 47,47 8,8'
# The track: a light line with rounded ends, and its round knob.
png line -size 16x8 xc:none -fill '#8a8a90' -draw 'roundrectangle 0,0 15,7 3,3'
png knob -size 14x14 xc:none -fill '#ffffff' -draw 'circle 6.5,6.5 6.5,0.5'
{
  printf '[Common]\r\nVideoStyle=1\r\nDefaultScale=10\r\nflnm_back=back.png\r\nBgLeft=8\r\nBgRight=8\r\n'
  printf 'TrackLineLeft=4\r\nTrackLineRight=4\r\n'
  printf '[Pixel positions]\r\nBarSize=640,48\r\nTrackHeight=8\r\nVolumeControlLength=80\r\nBtnSize=36,36\r\n'
  printf 'DigitSize=9,14\r\nLeftSpace=6\r\nButtonsTrackSpace=10\r\nTrackDigitsSpace=10\r\n'
  printf 'DigitsSoundBtnSpace=8\r\nSoundBtnTrackSpace=6\r\nRightSpace=12\r\n'
  printf '[Trackbar]\r\nflnm_Line=line.png\r\nflnm_Polzun=knob.png\r\n'
  printf '[Buttons]\r\nflnm_Normal=normal.png\r\nflnm_Hover=hover.png\r\nflnm_Click=click.png\r\n'
} >"$out/NavBar.ini"
echo "$out/NavBar.ini"
