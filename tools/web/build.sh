#!/bin/sh
# Builds the game for the browser into build/web/, a static folder any web
# server can host (python3 -m http.server in it is enough to play):
# index.html and its script, the game and levelcheck as JavaScript and
# WebAssembly, and the levels and pictures in data/.
# Usage: tools/web/build.sh [--tests]   (--tests also builds the Node.js tests)
# Exits 77 when emscripten cannot be had here.
set -e
cd "$(dirname "$0")/../.."
if ! command -v emcc >/dev/null 2>&1; then
  echo "tools/web/build.sh: emcc not found (Debian: apt-get install emscripten node-acorn)"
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
cmake -S . -B build/emscripten -DCMAKE_TOOLCHAIN_FILE="$PWD/tools/web/emscripten.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVORTEX_TESTS=$tests >/dev/null
# shellcheck disable=SC2086
cmake --build build/emscripten -j"$jobs" --target $targets

out=build/web
rm -rf "$out"
mkdir -p "$out/data"
cp web/page/* "$out/"
cp build/emscripten/web/vortexroll.js build/emscripten/web/vortexroll.wasm "$out/"
cp build/emscripten/web/levelcheck.js build/emscripten/web/levelcheck.wasm "$out/"
cp build/emscripten/web/levelshot.js build/emscripten/web/levelshot.wasm "$out/"
cp data/level*.txt data/*.bmp "$out/data/"
# The page reads this list to know which files make up the game's folder.
(cd "$out/data" && ls level*.txt *.bmp) >"$out/data/files.txt"
echo "build/web: $(du -sk "$out" | cut -f1) KiB in $(find "$out" -type f | wc -l) files"
