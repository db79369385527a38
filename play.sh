#!/bin/sh
# Builds the game and starts it in the folder that holds its levels and pictures.
set -e
cd "$(dirname "$0")"
tools/setup-deps.sh game
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target vortexroll
cd data
exec ../build/vortexroll
