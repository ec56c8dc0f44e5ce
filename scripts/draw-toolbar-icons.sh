#!/bin/sh
# Draws the main window's tool bar icons (24 x 24, 32-bit with alpha) into data/Toolbar, the files
# that data/toolbarconf.ini names. Needs ImageMagick's convert; run again after changing a shape.
set -eu
out="$(dirname "$0")/../data/Toolbar"
ink='#2F3B4C'
accent='#2E7BD6'
draw() { convert -size 24x24 xc:none -fill none -stroke "$ink" -strokewidth 1.5 "$@" -strip \
  -define png:exclude-chunk=date,time "PNG32:$out/$name"; }
# A page with a folded corner.
name=New.png draw -draw 'polyline 6,3 14,3 19,8 19,21 6,21 6,3' -draw 'polyline 14,3 14,8 19,8'
# A folder.
name=Open.png draw -draw 'polyline 3,7 3,19 20,19 20,9 11,9 9,7 3,7' -fill "$accent" -stroke none \
  -draw 'polygon 3,19 6,12 22,12 20,19'
# A disk with its label and shutter.
name=Save.png draw -draw 'polyline 4,4 17,4 20,7 20,20 4,20 4,4' -draw 'rectangle 8,4 15,9' \
  -fill "$accent" -stroke none -draw 'rectangle 7,13 17,18'
# An arrow turning back, and its mirror.
name=Undo.png draw -strokewidth 2 -draw 'path "M 7,9 L 15,9 A 5,5 0 0 1 15,19 L 9,19"' \
  -fill "$ink" -stroke none -draw 'polygon 3,9 8,5 8,13'
convert "$out/Undo.png" -flop -strip -define png:exclude-chunk=date,time "PNG32:$out/Redo.png"
# Play: the whole show, and from the current slide (a bar before the triangle).
name=Preview.png draw -fill "$accent" -stroke none -draw 'polygon 7,4 19,12 7,20'
name=PreviewSlide.png draw -fill "$accent" -stroke none -draw 'polygon 9,4 20,12 9,20' \
  -fill "$ink" -draw 'rectangle 4,4 6,20'
# Four corners pulled outwards.
name=FullScreen.png draw -strokewidth 2 -draw 'polyline 3,9 3,3 9,3' -draw 'polyline 15,3 21,3 21,9' \
  -draw 'polyline 21,15 21,21 15,21' -draw 'polyline 9,21 3,21 3,15'
# Four thumbnails.
name=FileListFull.png draw -draw 'rectangle 3,3 10,10' -draw 'rectangle 14,3 21,10' \
  -draw 'rectangle 3,14 10,21' -draw 'rectangle 14,14 21,21'
# A slide crossed out.
name=RemoveSlide.png draw -draw 'rectangle 3,5 21,19' -stroke '#C8372D' -strokewidth 2.5 \
  -draw 'line 8,8 16,16' -draw 'line 16,8 8,16'
# A note.
name=AddSound.png draw -strokewidth 2 -draw 'line 15,4 15,17' -draw 'line 15,4 20,7' \
  -fill "$accent" -stroke none -draw 'ellipse 11,17 4,3 0,360'
# A picture: frame, hill and sun.
name=ChangePicture.png draw -draw 'rectangle 3,5 21,19' -fill "$accent" -stroke none \
  -draw 'polygon 4,18 10,11 14,15 16,13 20,18' -draw 'circle 16,9 17,10'
# Sliders: the options of the project and of slides.
name=ProjectOptions.png draw -draw 'line 4,7 20,7' -draw 'line 4,12 20,12' -draw 'line 4,17 20,17' \
  -fill "$accent" -stroke none -draw 'rectangle 13,5 16,9' -draw 'rectangle 7,10 10,14' -draw 'rectangle 15,15 18,19'
name=SlideOptions.png draw -draw 'rectangle 3,5 21,19' -draw 'line 7,10 17,10' -draw 'line 7,14 17,14' \
  -fill "$accent" -stroke none -draw 'rectangle 12,8 14,12' -draw 'rectangle 9,12 11,16'
# Three swatches: a style.
name=SlideStyle.png draw -fill "$accent" -draw 'rectangle 3,4 11,12' -fill '#E0A030' -draw 'rectangle 13,4 21,12' \
  -fill '#5BAA4A' -draw 'rectangle 8,13 16,21'
# Objects on a slide with a motion path.
name=Objects.png draw -draw 'rectangle 3,5 21,19' -fill "$accent" -stroke none -draw 'rectangle 6,9 11,15' \
  -fill none -stroke "$ink" -strokewidth 1 -draw 'path "M 12,12 Q 15,7 18,12"' -draw 'circle 18,13 19,14'
