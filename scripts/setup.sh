#!/bin/sh
# Installs the Debian packages the project builds and tests with.
# Safe to run again: only missing packages are installed.
set -eu

PACKAGES="
build-essential cmake pkg-config
libgtest-dev libgmock-dev libbenchmark-dev
libsdl2-dev libx11-dev libfreetype-dev libfontconfig-dev libpng-dev
libogg-dev libvorbis-dev
libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
libpixman-1-dev
fonts-ipafont-gothic fonts-dejavu-core
ffmpeg sox vorbis-tools
xvfb xauth xdotool x11-apps x11-utils openbox libxtst6
genisoimage
clang libclang-rt-14-dev
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing$missing"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
