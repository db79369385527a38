#!/bin/sh
# Debian 13 (trixie), whose system SDL 1.2 is sdl12-compat: the package
# stage (package-test.sh) on a minimal trixie system. apt installs the .deb
# and what it Depends on, the installed game starts (on sdl12-compat), the
# scripted game is played there on that library and its frames compared
# with this desktop's, the installed checker runs, and the package is
# purged. The trixie system is made once with mmdebstrap and cached in
# ~/.cache/vortexroll/ like the bookworm one.
#
# Usage: tests/release/debian13-test.sh [DEB]
# DEB is the package the bookworm stage built (its .changes beside it);
# without it the .deb is built here. Exit status as package-test.sh's: 77
# when a Debian 13 system cannot be made here (the reason is printed).
set -u
here="$(cd "$(dirname "$0")" && pwd)"
VORTEX_PACKAGE_SUITE=trixie
VORTEX_PACKAGE_DEB="${1:-}"
export VORTEX_PACKAGE_SUITE VORTEX_PACKAGE_DEB
exec bash "$here/package-test.sh"
