#!/bin/sh
# Builds the game, its level tools and everything `cmake --install` installs
# (so an install works right after), then starts the game through the same
# launcher the installed game has: ./play.sh --help lists its options
# (--level N, --scale N); ./play.sh --version only builds.
set -e
cd "$(dirname "$0")"
tools/setup-deps.sh game
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target vortexroll_installed
exec sh build/play/vortexroll "$@"
