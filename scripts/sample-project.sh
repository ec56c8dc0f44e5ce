#!/bin/sh
# Draws the editor's sample project "Wedding-Demo" into data/Examples/Sample Project (or the given
# folder): five pictures drawn here with ImageMagick and a project file of five slides that names
# them beside itself. The shipped copy was made by this script. Usage: scripts/sample-project.sh [folder]
set -eu
. "$(dirname "$0")/env.sh"
out=${1:-"$repo/data/Examples/Sample Project"}
mkdir -p "$out"
# jpg NAME ARGS...: draws the picture of the arguments into NAME.jpg.
jpg() {
  name=$1
  shift
  convert "$@" -strip -sampling-factor 4:2:0 -quality 82 "$out/$name.jpg"
}
# A morning sky over a field.
jpg Morning -size 1280x720 gradient:'#fbd3a4'-'#6f9fd8' -flip \
  -fill '#5d8a3a' -draw 'rectangle 0,520 1280,720' -fill '#ffe9a8' -draw 'circle 980,300 980,240'
# Two rings.
jpg Rings -size 1280x720 radial-gradient:'#fff7ee'-'#e9d2c0' -fill none -strokewidth 26 \
  -stroke '#d4a437' -draw 'circle 540,360 540,210' -stroke '#c0c0c8' -draw 'circle 740,360 740,210'
# A three-tier cake.
jpg Cake -size 1280x720 xc:'#f3e6f0' -fill '#ffffff' -stroke '#d8b8cc' -strokewidth 4 \
  -draw 'roundrectangle 440,470 840,640 18,18' -draw 'roundrectangle 500,330 780,470 16,16' \
  -draw 'roundrectangle 560,210 720,330 14,14' -fill '#e86a8a' -stroke none -draw 'circle 640,185 640,160'
# Garden lights at dusk.
jpg Lights -size 1280x720 gradient:'#1b2340'-'#4a3b6b' -fill '#ffd36b' \
  -draw 'circle 160,200 160,186' -draw 'circle 360,150 360,138' -draw 'circle 560,220 560,204' \
  -draw 'circle 760,160 760,148' -draw 'circle 960,230 960,214' -draw 'circle 1140,170 1140,158' \
  -fill '#20301c' -draw 'rectangle 0,560 1280,720'
# A heart at the end.
jpg Heart -size 1280x720 xc:'#fdeef2' -fill '#d83a5e' \
  -draw 'circle 580,320 580,220' -draw 'circle 700,320 700,220' -draw 'polygon 486,350 794,350 640,560'
# Five slides of 5 s, each showing its picture, in a 1280 x 720 show. The pictures are named through
# the project's own path macro "%sample%", a folder relative to the program's, so that the project
# finds them wherever the programs are installed. Each picture is its slide's main object, written as
# the editor writes a slide made from a file, so the objects editor can select and change it; the
# identifiers are fixed so that the shipped file stays the same from run to run.
slides="Morning Rings Cake Lights Heart"
{
  printf '\357\273\277[Main]\r\nglobalversion=1\r\nMinorVersion=33\r\nprojectname=Wedding-Demo\r\n'
  printf 'opt_scr_full=0\r\nopt_scr_width=1280\r\nopt_scr_height=720\r\nopt_scr_caption=Wedding-Demo\r\n'
  printf '[PathModifiers]\r\nCount=1\r\nEnv0=%%sample%%\r\nPath0=data\\Examples\\Sample Project\r\nDef0=0\r\n'
  printf '[Times]\r\nopt_slidescount=5\r\n'
  i=0
  for name in $slides; do
    i=$((i + 1))
    printf 'opt_synchpos%d=%d\r\n' $i $((i * 5000))
  done
  i=0
  for name in $slides; do
    i=$((i + 1))
    printf '[Slide%d]\r\nobject Container:Root\r\n  object %s:Image\r\n' $i "$name"
    printf '    GUID={5A3F0D0%d-7E11-4C2A-9B60-00000000000%d}\r\n' $i $i
    printf '    FitMode=PlaceInto\r\n    PosMode=Percent\r\n    CenterMode=Percent\r\n'
    printf '    ShadowEnable=0\r\n    ShadowSize=16\r\n    ShadowColor=0,0,0\r\n    ShadowOpacity=59\r\n'
    printf '    ShadowDistance=1.5\r\n    ShadowAngle=45\r\n    ShadowSpreadIndex=0\r\n    TreeNode=1\r\n'
    printf '    ImageName=%%sample%%\\%s.jpg\r\n' "$name"
    printf '    Antialiased=1\r\n    Filtering=Default\r\n    MipLodBias=-0.5\r\n'
    printf '    EnableBorder=0\r\n    EnableCrop=0\r\n    EnableAspect=0\r\n    BorderWidth=1.5\r\n'
    printf '    BorderColor=255,255,255,255\r\n    CropRect=0,0,0,0\r\n    Aspect=0\r\n    ImageIndex=1\r\n'
    printf '    object KeyPoint1:KeyPoint\r\n      Origin=SlideBegin\r\n      ScaleX=100\r\n      ScaleY=100\r\n'
    printf '      Opacity=100\r\n    end\r\n  end\r\nend\r\n'
  done
} >"$out/Wedding-Demo.slm"
echo "$out/Wedding-Demo.slm"
