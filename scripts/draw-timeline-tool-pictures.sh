#!/bin/sh
# Draws the timeline tool bar's button pictures (16 high, 32-bit with alpha) into
# data/builtin/editor. Needs ImageMagick's convert; run again after changing a shape.
set -eu
out="$(dirname "$0")/../data/builtin/editor"
ink='#303030'
draw() { convert -size 16x16 xc:none -fill none -stroke "$ink" "$@" -strip -define png:exclude-chunk=date,time "PNG32:$out/$name"; }
name=TimelineAddPoint.png draw -strokewidth 2 -draw 'line 8,3 8,13' -draw 'line 3,8 13,8'
name=TimelineRemovePoint.png draw -strokewidth 2 -draw 'line 3,8 13,8'
# A volume envelope: rise, hold, fall, with its two inner points marked.
name=TimelineEnvelope.png draw -strokewidth 1.5 -draw 'polyline 1,13 5,4 11,4 15,13' \
  -fill "$ink" -stroke none -draw 'rectangle 4,3 6,5' -draw 'rectangle 10,3 12,5'
# Three bars: the tools list, with 14 clear pixels on the right where the button's drop arrow sits.
name=TimelineTools.png draw -strokewidth 2 -draw 'line 2,4 14,4' -draw 'line 2,8 14,8' -draw 'line 2,12 14,12' \
  -background none -gravity west -extent 30x16
