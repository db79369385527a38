#!/usr/bin/env bash
# Plays the handheld's static game on a real Linux framebuffer: boots it in
# qemu-system-arm (vexpress-a9, whose CLCD is given a 320x240 16-bit panel,
# like the handheld's screen) on Debian's armmp kernel, from an initramfs
# that holds only a tiny static init, the keyboard port's module and the
# SD-card folder of tools/handheld/build.sh. The init starts the game from
# that folder with SDL's fbcon driver; tools/handheld/fb/fb_drive.py then
# checks, through qemu's monitor, that the screen shows the desktop's frame
# of the same moment (found by vortexroll_fb_match of the desktop build),
# that Right held on qemu's keyboard rolls the ball, and that Escape ends
# the game and powers the system off.
#
# Usage: tools/handheld/fb-test.sh [DESKTOP_BUILD_DIR]   (default: build)
# Environment:
#   VORTEX_FB_GAME_DIR  an SD-card folder to boot instead of
#                       build/handheld/vortexroll (which build.sh makes or
#                       brings up to date first)
#   VORTEX_ARM_CACHE    cache folder (default ~/.cache/vortexroll)
# Exit status: 0 all checks held; 77 skipped, because qemu, the kernel or
# the static game could not be had here (the reason is printed); anything
# else is a failure.
set -u
set -o pipefail

ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=../reachable.sh
source "$ROOT/tools/reachable.sh"
DESKTOP_BUILD="$(cd "$ROOT" && realpath -m "${1:-build}")"
FB_DIR="$ROOT/tools/handheld/fb"
GAME_DIR="${VORTEX_FB_GAME_DIR:-$ROOT/build/handheld/vortexroll}"
WORK="$ROOT/build/fb-test"
CACHE_ROOT="${VORTEX_ARM_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/vortexroll}"

# Debian 12's armmp kernel: it has the CLCD's framebuffer driver
# (amba-clcd) and the virtual terminals built in, and the keyboard port
# (ambakmi) as a module. The series is pinned, not the package: each run
# takes the suite's newest kernel of the series from Debian's signed index
# (apt checks the package against it), so a point release moves the stage
# on instead of leaving a pin the mirror no longer has. What was used goes
# to build/fb-test/kernel.buildinfo. VORTEX_FB_KERNEL_SERIES (an extended
# regular expression of package names) replaces the series.
KERNEL_SUITE=bookworm
KERNEL_SERIES="${VORTEX_FB_KERNEL_SERIES:-linux-image-6\.1\.0-[0-9]+-armmp}"

skip() { echo "fb-test: skipped: $*" >&2; exit 77; }
fail() { echo "fb-test: FAILED: $*" >&2; exit 1; }
now() { date +%s; }
T_START=$(now)

# --- Tools ---------------------------------------------------------------------

declare -A TOOL_PACKAGE=(
  [qemu-system-arm]=qemu-system-arm
  [fdtoverlay]=device-tree-compiler
  [dtc]=device-tree-compiler
  [cpio]=cpio
  [arm-linux-gnueabi-gcc]=gcc-arm-linux-gnueabi
  [python3]=python3
  [cmake]=cmake
)

install_tools() {
  local missing="" cmd
  for cmd in "${!TOOL_PACKAGE[@]}"; do
    command -v "$cmd" >/dev/null 2>&1 || missing="$missing ${TOOL_PACKAGE[$cmd]}"
  done
  missing="$(echo $missing | tr ' ' '\n' | sort -u | tr '\n' ' ')"
  [ -z "${missing// /}" ] && return 0
  command -v apt-get >/dev/null 2>&1 || skip "missing $missing and no apt-get to install them"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || skip "missing $missing; not root and no sudo"
    sudo="sudo -n"
  fi
  echo "fb-test: installing $missing"
  local log; log="$(mktemp)"
  if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
         $sudo apt-get install -y -qq --no-install-recommends $missing; } >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    rm -f "$log"
    skip "could not install $missing"
  fi
  rm -f "$log"
}

# --- Kernel --------------------------------------------------------------------

# Fetches the series' newest kernel package through apt with a
# configuration of its own (armhf, Debian's signed index; the system's apt
# set-up is untouched) and keeps the kernel, the board's device tree and the
# keyboard module in KERNEL_CACHE. With no route to the mirror, the kernel
# used last for the same series is used as it is.
fetch_kernel() {
  local apt tmp deb pkg version sha last
  last="$CACHE_ROOT/fb-kernel.last-$(echo "$KERNEL_SERIES" | sha256sum | cut -c1-12)"
  mkdir -p "$CACHE_ROOT" || skip "cannot create the cache folder $CACHE_ROOT"
  apt="$(mktemp -d)"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d" "$apt/preferences.d"
  echo "deb [arch=armhf signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
       "http://deb.debian.org/debian $KERNEL_SUITE main" >"$apt/sources.list"
  printf '%s\n' 'APT::Architecture "armhf";' 'APT::Architectures { "armhf"; };' \
    "Dir::State \"$apt\";" "Dir::State::Lists \"$apt/lists\";" 'Dir::State::status "/dev/null";' \
    "Dir::Cache \"$apt/cache\";" "Dir::Etc::SourceList \"$apt/sources.list\";" \
    "Dir::Etc::SourceParts \"$apt/sources.list.d\";" "Dir::Etc::Preferences \"$apt/preferences\";" \
    "Dir::Etc::PreferencesParts \"$apt/preferences.d\";" 'Acquire::Retries "1";' \
    'Acquire::http::Timeout "30";' >"$apt/apt.conf"
  export APT_CONFIG="$apt/apt.conf"
  if ! timeout 600 apt-get --error-on=any update -qq >"$apt/log" 2>&1; then
    if ! reachable "http://deb.debian.org/debian"; then
      rm -rf "$apt"; unset APT_CONFIG
      if [ -f "$last" ] && [ -f "$CACHE_ROOT/$(cat "$last")/.vortex-complete" ]; then
        KERNEL_CACHE="$CACHE_ROOT/$(cat "$last")"
        echo "fb-test: Debian's mirror cannot be reached; using the kernel used last: $KERNEL_CACHE"
        return 0
      fi
      skip "Debian's mirror cannot be reached from here, and no kernel of the series is cached"
    fi
    grep -v '^W: Download is performed unsandboxed' "$apt/log" | tail -n 10 >&2
    rm -rf "$apt"; fail "apt could not read Debian's armhf index from a mirror that answers"
  fi
  pkg="$(apt-cache search --names-only "^$KERNEL_SERIES\$" 2>/dev/null | cut -d' ' -f1 |
         grep -E "^$KERNEL_SERIES\$" | sort -V | tail -n 1)"
  [ -n "$pkg" ] || { rm -rf "$apt"; fail "Debian $KERNEL_SUITE has no armhf kernel package matching $KERNEL_SERIES"; }
  version="$(apt-cache show "$pkg" | sed -n 's/^Version: //p' | sort -V | tail -n 1)"
  sha="$(apt-cache show "$pkg=$version" | sed -n 's/^SHA256: //p' | head -n 1)"
  KERNEL_CACHE="$CACHE_ROOT/fb-kernel-$pkg-$version"
  if [ -f "$KERNEL_CACHE/.vortex-complete" ]; then
    rm -rf "$apt"; unset APT_CONFIG
    echo "fb-test: kernel (cached) $KERNEL_CACHE"
    echo "${KERNEL_CACHE##*/}" >"$last.new.$$" && mv -f "$last.new.$$" "$last"
    return 0
  fi
  tmp="$(mktemp -d "$CACHE_ROOT/.fb-kernel-new.XXXXXX")" || skip "cannot write to $CACHE_ROOT"
  echo "fb-test: fetching $pkg $version (armhf)"
  if ! (cd "$tmp" && timeout 600 apt-get download -qq "$pkg=$version") >"$apt/log" 2>&1; then
    grep -v '^W: Download is performed unsandboxed' "$apt/log" | tail -n 10 >&2
    rm -rf "$apt" "$tmp"
    fail "apt could not fetch $pkg=$version, which the index names"
  fi
  rm -rf "$apt"; unset APT_CONFIG
  deb="$(ls "$tmp"/*.deb)"
  echo "$sha  $deb" | sha256sum -c --quiet - || { rm -rf "$tmp"; fail "$deb: checksum differs from the index's"; }
  dpkg-deb -x "$deb" "$tmp/x" || { rm -rf "$tmp"; fail "cannot unpack $deb"; }
  local abi=${pkg#linux-image-}
  cp "$tmp/x/boot/vmlinuz-$abi" "$tmp/vmlinuz" &&
    cp "$tmp/x/usr/lib/linux-image-$abi/vexpress-v2p-ca9.dtb" "$tmp/" &&
    cp "$tmp/x/lib/modules/$abi/kernel/drivers/input/serio/ambakmi.ko" "$tmp/" &&
    cp "$tmp/x/boot/config-$abi" "$tmp/config" || { rm -rf "$tmp"; fail "the kernel package lacks an expected file"; }
  printf 'Package: %s\nVersion: %s\nArchitecture: armhf\nSuite: %s\nSHA256: %s\n' \
    "$pkg" "$version" "$KERNEL_SUITE" "$sha" >"$tmp/buildinfo.txt"
  rm -rf "$tmp/x" "$deb"
  touch "$tmp/.vortex-complete"
  mv -T "$tmp" "$KERNEL_CACHE" 2>/dev/null || rm -rf "$tmp"
  [ -f "$KERNEL_CACHE/.vortex-complete" ] || fail "could not move the kernel into $KERNEL_CACHE"
  echo "${KERNEL_CACHE##*/}" >"$last.new.$$" && mv -f "$last.new.$$" "$last"
  echo "fb-test: kernel ready: $KERNEL_CACHE"
}

# --- The game and the desktop's matcher ----------------------------------------

# Without VORTEX_FB_GAME_DIR the folder is always brought up to date by
# build.sh (quick when nothing changed), so that a folder left by an older
# source is never what gets tested.
find_game() {
  if [ -z "${VORTEX_FB_GAME_DIR:-}" ]; then
    [ -x "$ROOT/tools/handheld/build.sh" ] || skip "no tools/handheld/build.sh to build the static game"
    echo "fb-test: building the static game (tools/handheld/build.sh)"
    local status=0
    "$ROOT/tools/handheld/build.sh" || status=$?
    [ "$status" -eq 77 ] && skip "the handheld build's tools could not be had"
    [ "$status" -eq 0 ] || fail "tools/handheld/build.sh (status $status)"
  fi
  [ -x "$GAME_DIR/vortexroll" ] || fail "no game in $GAME_DIR"
  [ -f "$GAME_DIR/level0.txt" ] || fail "no level0.txt in $GAME_DIR"
}

build_matcher() {
  if [ ! -f "$DESKTOP_BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$DESKTOP_BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null || fail "configuring $DESKTOP_BUILD"
  fi
  cmake --build "$DESKTOP_BUILD" --target vortexroll_fb_match -j2 >"$WORK/matcher-build.log" 2>&1 ||
    { tail -n 20 "$WORK/matcher-build.log" >&2; fail "building vortexroll_fb_match"; }
  MATCHER="$DESKTOP_BUILD/tools/handheld/fb/vortexroll_fb_match"
}

# --- The system ------------------------------------------------------------------

# The board's own device tree with the handheld's panel on its CLCD.
make_dtb() {
  dtc -q -@ -I dts -O dtb -o "$WORK/handheld-panel.dtbo" "$FB_DIR/handheld-panel.dtso" &&
    fdtoverlay -i "$KERNEL_CACHE/vexpress-v2p-ca9.dtb" -o "$WORK/vexpress-handheld.dtb" "$WORK/handheld-panel.dtbo" ||
    fail "could not put the panel into the device tree"
}

# The initramfs: /init, /modules/ambakmi.ko and /sd/vortexroll, nothing else.
make_initramfs() {
  local root="$WORK/root"
  rm -rf "$root"
  mkdir -p "$root/modules" "$root/sd"
  arm-linux-gnueabi-gcc -static -Os -Wall -Werror -o "$root/init" "$FB_DIR/init.c" || fail "building the init"
  cp "$KERNEL_CACHE/ambakmi.ko" "$root/modules/"
  cp -r "$GAME_DIR" "$root/sd/vortexroll"
  (cd "$root" && find . -mindepth 1 | LC_ALL=C sort | cpio -o -H newc --quiet --owner 0:0) | gzip -1 >"$WORK/initramfs.gz" ||
    fail "could not make the initramfs"
  echo "fb-test: initramfs $(du -k "$WORK/initramfs.gz" | cut -f1) KB: init, ambakmi.ko, sd/vortexroll ($(ls "$GAME_DIR" | wc -l) files)"
}

# --- Run -------------------------------------------------------------------------

install_tools
fetch_kernel
mkdir -p "$WORK" && { [ -f "$KERNEL_CACHE/buildinfo.txt" ] && cp "$KERNEL_CACHE/buildinfo.txt" "$WORK/kernel.buildinfo" || true; }
T_KERNEL=$(now)
mkdir -p "$WORK" || fail "cannot create $WORK"
find_game
build_matcher
make_dtb
make_initramfs
T_READY=$(now)

status=0
python3 "$FB_DIR/fb_drive.py" --kernel "$KERNEL_CACHE/vmlinuz" --dtb "$WORK/vexpress-handheld.dtb" \
  --initrd "$WORK/initramfs.gz" --matcher "$MATCHER" --data "$ROOT/data" --workdir "$WORK" || status=$?
T_END=$(now)
echo "fb-test: kernel $((T_KERNEL - T_START)) s, game, matcher and initramfs $((T_READY - T_KERNEL)) s," \
     "qemu $((T_END - T_READY)) s, total $((T_END - T_START)) s"
[ "$status" -eq 0 ] || fail "the game on the framebuffer (captures and logs in $WORK)"
echo "fb-test: the game ran on the framebuffer, drew the desktop's frame, took Right and Escape, and powered off"
