#!/bin/sh
# Builds the game, its level tools and everything `cmake --install` installs
# (so an install works right after), then starts the game through the same
# launcher the installed game has: ./play.sh --help lists its options
# (--level N, --scale N); ./play.sh --version only builds.
# What needs no game (--help, an unknown option, a bad value) is answered by
# the launcher's own command-line check before anything is installed or built.
set -e
cd "$(dirname "$0")"
status=0
VORTEXROLL_OPTIONS_ONLY=1 sh tools/install/vortexroll.sh.in "$@" || status=$?
# 3: the command line is sound and needs the game.
[ "$status" -eq 3 ] || exit "$status"
tools/setup-deps.sh game
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target vortexroll_installed
exec sh build/play/vortexroll "$@"
