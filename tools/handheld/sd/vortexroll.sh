#!/bin/sh
# Plays Vortex Roll from the folder this script is in (for launchers that run
# shell scripts). The game reads its levels and pictures from that folder.
cd "$(dirname "$0")" || exit 1
SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-fbcon}"
SDL_NOMOUSE="${SDL_NOMOUSE:-1}"
export SDL_VIDEODRIVER SDL_NOMOUSE
exec ./vortexroll "$@"
