#!/bin/sh
# Installs what building, playing or testing the game needs on a Debian
# machine, only when something is missing (libpng for levelshot's PNG
# pictures). Usage: setup-deps.sh game|test
set -e
need="g++ cmake make pkg-config libsdl1.2-dev libpng-dev"
if [ "$1" = test ]; then
  need="$need ccache googletest libgtest-dev libbenchmark-dev clang xvfb xdotool imagemagick \
        desktop-file-utils man-db mandoc librsvg2-bin valgrind python3 \
        emscripten node-acorn nodejs chromium"
fi
# --- Release: make_icon writes its PNGs with libpng; the test command
# builds the Debian package, lints it and installs it into a minimal Debian
# system made by mmdebstrap.
need="$need libpng-dev"
if [ "$1" = test ]; then
  need="$need dpkg-dev debhelper lintian appstream mmdebstrap"
fi
# --- The launcher: its window tests read window sizes with xwininfo; the
# game's frames and window are tested under sdl12-compat too, which
# Debian 12 installs beside the classic SDL 1.2 without replacing it.
if [ "$1" = test ]; then
  need="$need x11-utils libsdl1.2-compat"
fi
# ---

missing=""
for p in $need; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
