#!/usr/bin/env bash
# Cross-builds the game, its tools and its tests for 32-bit ARM soft-float
# Linux (Debian armel: ARMv5TE, no FPU) and runs the whole test suite under
# qemu-user with SDL's dummy video driver.
#
# Usage: tools/cross/arm-test.sh [BUILD_DIR]      (default: build/arm)
#        tools/cross/arm-test.sh --print-sysroot  (makes or finds the system
#        folder and prints its path; bench/arm-count.sh uses it)
# The tests run on qemu's arm926 CPU (ARMv5TE, the ARM9 class): nothing the
# build emits or the C library uses may need a newer processor.
# Exit status: 0 all green; 77 skipped, because the cross tools or the armel
# system folder could not be had on this machine (the reason is printed);
# anything else is a failed build or a failed test.
#
# The system folder is extracted from Debian's armel packages once and cached
# outside the work tree, keyed by its package list, so that every clone on
# this machine reuses it. Environment:
#   VORTEX_ARM_CACHE  folder holding the cached system folders
#                     (default ${XDG_CACHE_HOME:-$HOME/.cache}/vortexroll)
#   VORTEX_ARM_JOBS   parallel build and test jobs (default 2)
#   VORTEX_ARM_SYSROOT  an existing ARM system folder to test against instead
#                     (for example a handheld's own, with SDL 1.2 and
#                     GoogleTest in it); nothing is made or cached then
set -u
set -o pipefail

ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=../reachable.sh
source "$ROOT/tools/reachable.sh"
BUILD_DIR="${1:-$ROOT/build/arm}"
JOBS="${VORTEX_ARM_JOBS:-2}"
TRIPLET=arm-linux-gnueabi
SUITE=bookworm
# Everything the cross build links against; the cache key is made from this
# list, so adding a package makes a new system folder on the next run.
SYSROOT_PACKAGES="libc6-dev,libstdc++-12-dev,libsdl1.2-dev,libgtest-dev,libpng-dev"
# Bump when the way the folder is prepared changes (see fix_symlinks).
SYSROOT_LAYOUT=1
# A mirror that does not answer must not hold up the test run for long.
SYSROOT_TIMEOUT=900

skip() { echo "arm-test: skipped: $*" >&2; exit 77; }
fail() { echo "arm-test: FAILED: $*" >&2; exit 1; }
now() { date +%s; }
T_START=$(now)

# --- Cross tools -----------------------------------------------------------

# Debian package that brings each command the stage runs.
declare -A TOOL_PACKAGE=(
  [${TRIPLET}-gcc]=gcc-${TRIPLET}
  [${TRIPLET}-g++]=g++-${TRIPLET}
  [qemu-arm-static]=qemu-user-static
  [mmdebstrap]=mmdebstrap
  [cmake]=cmake
  [pkg-config]=pkg-config
  [make]=make
)

install_tools() {
  local missing="" cmd
  for cmd in "${!TOOL_PACKAGE[@]}"; do
    command -v "$cmd" >/dev/null 2>&1 || missing="$missing ${TOOL_PACKAGE[$cmd]}"
  done
  [ -z "$missing" ] && return 0
  command -v apt-get >/dev/null 2>&1 || skip "missing$missing and no apt-get to install them"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || skip "missing$missing; not root and no sudo"
    sudo="sudo -n"
  fi
  echo "arm-test: installing$missing"
  local log; log="$(mktemp)"
  if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
         $sudo apt-get install -y -qq --no-install-recommends $missing; } >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    rm -f "$log"
    reachable "$(debian_mirror)" || skip "could not install$missing: Debian's mirror cannot be reached from here"
    fail "apt could not install$missing (its log is above)"
  fi
  rm -f "$log"
}

# --- System folder -----------------------------------------------------------

# Debian's -dev packages link libfoo.so to /lib/...; the linker follows such a
# link on this machine, not in the folder, so every absolute link is made
# relative to the folder itself.
fix_symlinks() {
  local dir="$1" link target
  while IFS= read -r -d '' link; do
    target="$(readlink "$link")"
    case "$link" in "$dir"/dev/*) continue ;; esac
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$dir$target")" "$link"
  done < <(find "$dir" -type l -lname '/*' -print0)
}

make_sysroot() {
  local key cache_root tmp log
  if [ -n "${VORTEX_ARM_SYSROOT:-}" ]; then
    SYSROOT="$VORTEX_ARM_SYSROOT"
    [ -d "$SYSROOT/usr/include" ] || fail "VORTEX_ARM_SYSROOT=$SYSROOT is no system folder"
    echo "arm-test: system folder (given) $SYSROOT"
    return 0
  fi
  key="$(printf '%s %s %s %s' "$SUITE" armel "$SYSROOT_PACKAGES" "$SYSROOT_LAYOUT" \
         | sha256sum | cut -c1-12)"
  cache_root="${VORTEX_ARM_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/vortexroll}"
  SYSROOT="$cache_root/armel-$SUITE-$key"
  if [ -f "$SYSROOT/.vortex-complete" ]; then
    echo "arm-test: system folder (cached) $SYSROOT"
    return 0
  fi
  mkdir -p "$cache_root" || skip "cannot create the cache folder $cache_root"
  tmp="$(mktemp -d "$cache_root/.armel-new.XXXXXX")" || skip "cannot write to $cache_root"
  log="$tmp.log"
  echo "arm-test: making the armel system folder ($SYSROOT_PACKAGES)"
  if ! timeout "$SYSROOT_TIMEOUT" mmdebstrap --variant=extract --arch=armel \
         --include="$SYSROOT_PACKAGES" "$SUITE" "$tmp" >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    rm -rf "$tmp" "$log"
    reachable "$(debian_mirror)" || skip "Debian's mirror $(debian_mirror) cannot be reached from here"
    fail "mmdebstrap could not make the armel system folder from a mirror that answers (its log is above)"
  fi
  rm -f "$log"
  fix_symlinks "$tmp"
  [ -f "$tmp/usr/include/SDL/SDL.h" ] || { rm -rf "$tmp"; skip "the system folder has no SDL 1.2 headers"; }
  touch "$tmp/.vortex-complete"
  # Another run may have finished the same folder meanwhile: keep the first.
  if ! mv -T "$tmp" "$SYSROOT" 2>/dev/null; then
    rm -rf "$tmp"
    [ -f "$SYSROOT/.vortex-complete" ] || skip "could not move the system folder into $SYSROOT"
  fi
  echo "arm-test: system folder ready in $(( $(now) - T_START )) s: $SYSROOT"
}

# --- Build and test ------------------------------------------------------------

if [ "${1:-}" = "--print-sysroot" ]; then
  install_tools >&2
  make_sysroot >&2
  echo "$SYSROOT"
  exit 0
fi
install_tools
make_sysroot
T_READY=$(now)

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
mkdir -p "$BUILD_DIR" || fail "cannot create $BUILD_DIR"
cmake -S "$ROOT" -B "$BUILD_DIR" \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/tools/cross/$TRIPLET.cmake" \
  -DVORTEX_ARM_SYSROOT="$SYSROOT" \
  -DCMAKE_BUILD_TYPE=Release -DVORTEX_SANITIZE=OFF -DVORTEX_BENCH=OFF -DVORTEX_TESTS=ON \
  >"$BUILD_DIR/configure.log" 2>&1 \
  || { cat "$BUILD_DIR/configure.log" >&2; fail "configure"; }
cmake --build "$BUILD_DIR" -j"$JOBS" || fail "cross build"
T_BUILT=$(now)

(cd "$BUILD_DIR" && ctest --output-on-failure --no-tests=error -j"$JOBS")
status=$?
T_END=$(now)
echo "arm-test: set-up $((T_READY - T_START)) s, cross build $((T_BUILT - T_READY)) s," \
     "tests under qemu $((T_END - T_BUILT)) s, total $((T_END - T_START)) s"
[ "$status" -eq 0 ] || fail "tests under qemu (ctest status $status)"
echo "arm-test: all tests passed on $TRIPLET under $(basename "$(command -v qemu-arm-static)")"
