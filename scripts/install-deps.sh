#!/bin/sh
# Installs everything the build and the tests need (Debian 12, as root). Idempotent; quiet on success.
set -eu

PACKAGES="
g++ cmake ninja-build ccache pkg-config python3 binutils
libgtest-dev libgmock-dev libbenchmark-dev
zlib1g-dev libjpeg62-turbo-dev libpng-dev liblcms2-dev libcurl4-openssl-dev
icc-profiles-free imagemagick netpbm libjpeg-turbo-progs liblcms2-utils libimage-exiftool-perl libvips-tools
icoutils binutils-mingw-w64 shared-mime-info libglib2.0-bin
clang libclang-rt-14-dev
zip unzip p7zip-full libarchive-tools trash-cli libxml2-utils
unicode-data xdg-user-dirs xdg-utils ffmpeg sox mpg123 lame sndfile-tools libmpg123-dev libmp3lame-dev protobuf-compiler
libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
libsdl2-dev xvfb xauth x11-apps libgl1-mesa-dri xclip openbox xdotool wmctrl python3-gi gir1.2-gtk-3.0
libfreetype-dev libfontconfig-dev libharfbuzz-dev libfribidi-dev libfribidi-bin libx11-dev libxfixes-dev libdbus-1-dev x11-utils fontconfig fonts-liberation2 fonts-dejavu-core librsvg2-bin adwaita-icon-theme
libegl-dev libgl-dev libgles-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri
chromium
libgsf-bin
libsecret-1-dev libsecret-tools gnome-keyring dbus-daemon libxml2-utils openssl
"

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

log=$(mktemp)
if ! { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "install-deps: could not install:$missing" >&2
  exit 1
fi
rm -f "$log"
