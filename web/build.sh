#!/bin/sh
# Builds the game for the browser into build/web/, a static folder any web
# server can host (python3 -m http.server in it is enough to play):
# the page (everything in web/page/), the game, levelcheck and levelshot as
# JavaScript and WebAssembly, and the levels and pictures in data/.
# Usage: web/build.sh [--tests]   (--tests also builds the Node.js tests)
# Exits 77 when emscripten cannot be had here.
set -e
cd "$(dirname "$0")/.."
if ! command -v emcc >/dev/null 2>&1; then
  echo "web/build.sh: emcc not found (Debian: apt-get install emscripten node-acorn)"
  exit 77
fi
# emcc's JavaScript optimiser finds Debian's acorn only through NODE_PATH.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
jobs="${JOBS:-$(nproc)}"
tests=OFF
targets="vortexroll levelcheck levelshot"
if [ "$1" = "--tests" ]; then
  tests=ON
  targets="$targets game_tests steady_sweep"
fi
cmake -S . -B build/emscripten -DCMAKE_TOOLCHAIN_FILE="$PWD/web/emscripten.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVORTEX_TESTS=$tests >/dev/null
# shellcheck disable=SC2086
cmake --build build/emscripten -j"$jobs" --target $targets

out=build/web
rm -rf "$out"
mkdir -p "$out/data"
# The whole page folder, whatever files it holds.
cp -R web/page/. "$out/"
cp build/emscripten/web/vortexroll.js build/emscripten/web/vortexroll.wasm "$out/"
cp build/emscripten/web/levelcheck.js build/emscripten/web/levelcheck.wasm "$out/"
cp build/emscripten/web/levelshot.js build/emscripten/web/levelshot.wasm "$out/"
cp data/level*.txt data/*.bmp "$out/data/"
# The page reads this list to know which files make up the game's folder.
(cd "$out/data" && ls level*.txt *.bmp) >"$out/data/files.txt"

# The icons of the installed page, drawn from our tile picture by the
# desktop's make_icon (VORTEX_MAKE_ICON, or built here for this machine) at
# the sizes browsers ask of a web app.
icon_tool="${VORTEX_MAKE_ICON:-}"
if [ -z "$icon_tool" ]; then
  cmake -S . -B build/web-host -DCMAKE_BUILD_TYPE=Release -DVORTEX_TESTS=OFF -DVORTEX_BENCH=OFF >/dev/null
  cmake --build build/web-host -j"$jobs" --target make_icon >/dev/null
  icon_tool=build/web-host/tools/pictures/make_icon
fi
mkdir -p "$out/icons"
"$icon_tool" data/tiles2.bmp "$out/icons" 48 72 96 144 192 512

# The service worker keeps the folder for offline play. Its shipped copy
# names this build by a hash of every other file and lists them, so that a
# new build (and only a new build) replaces the cached copy.
files=$(cd "$out" && find . -type f ! -name sw.js | sed 's|^\./||' | LC_ALL=C sort)
build_id=$(cd "$out" && echo "$files" | xargs sha256sum | sha256sum | cut -c1-16)
list=$(echo "$files" | sed 's/.*/"&"/' | paste -sd, -)
sed -e "s|^const BUILD = .*|const BUILD = '$build_id';|" -e "s|^const FILES = .*|const FILES = [$list];|" \
  web/page/sw.js >"$out/sw.js"
echo "build/web: $(du -sk "$out" | cut -f1) KiB in $(find "$out" -type f | wc -l) files"
