#!/usr/bin/env bash
# Plays the handheld's static games on a real Linux framebuffer: boots each
# in qemu-system-arm (vexpress-a9, whose CLCD is given a 320x240 16-bit
# panel, like the handheld's screen) on our own kernel
# (tools/handheld/kernel/build.sh: Debian's source, both system-call
# conventions, no kernel helper page), from an initramfs that holds only a
# tiny static init, two kernel probes, Debian's static busybox (the shell
# that runs vortexroll.gpe) and the SD-card folder of tools/handheld/build.sh.
# The init starts the game from that folder through vortexroll.gpe with
# SDL's fbcon driver; tools/handheld/fb/fb_drive.py then checks, through
# qemu's monitor, that the screen shows the desktop's frame of the same
# moment (found by vortexroll_fb_match of the desktop build), that Right
# held on qemu's keyboard rolls the ball, and that Escape ends the game and
# powers the system off. Three boots, each kernel without the helper page:
#   old-convention  the game as it starts itself on the kernel with both
#                   conventions: it finds that the kernel takes
#                   swi 0x900000+n and makes every call so, as on Linux 2.4;
#                   the init first runs the probes: reading the helper
#                   page's version word must fault, and a program of
#                   old-convention calls must run;
#   eabi            the game on the same kernel told to make its calls in
#                   the EABI convention;
#   eabi-only       the game as it starts itself on the kernel built
#                   without the old convention (build.sh eabi-only), as the
#                   later handhelds' are: asking which convention the kernel
#                   takes must not kill it, and it must choose EABI.
#
# Usage: tools/handheld/fb-test.sh [DESKTOP_BUILD_DIR]   (default: build)
# Environment:
#   VORTEX_FB_GAME_DIR  an SD-card folder to boot instead of
#                       build/handheld/vortexroll (which build.sh makes or
#                       brings up to date first)
#   VORTEX_ARM_CACHE    cache folder (default ~/.cache/vortexroll)
#   VORTEX_KERNEL_SERIES  the kernel's upstream series (tools/handheld/kernel/build.sh)
# Writes what it used beside the captures: build/fb-test/kernel.buildinfo
# and kernel-eabi-only.buildinfo (the kernels' source version, checksums
# and configuration) and busybox.buildinfo.
# Exit status: 0 all checks held; 77 skipped, because this machine cannot
# have the tools (no route to Debian's mirror and nothing cached, no root to
# install qemu; the reason is printed); anything else is a failure, a
# mirror that answers without what we ask for included.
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

BUSYBOX_SUITE=bookworm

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

# --- Kernel and shell ----------------------------------------------------------

# The folder of our own kernel as tools/handheld/kernel/build.sh ARGS makes
# it (both system-call conventions, or EABI only with eabi-only; no kernel
# helper page; the CLCD's framebuffer; built from Debian's source and
# cached). A skip or failure there ends this script the same way.
kernel_dir() {
  local dir status=0
  dir="$("$ROOT/tools/handheld/kernel/build.sh" "$@")" || status=$?
  [ "$status" -eq 77 ] && skip "the kernel's sources or tools could not be had"
  [ "$status" -eq 0 ] || fail "tools/handheld/kernel/build.sh $* (status $status)"
  echo "$dir"
}

# Both kernels: KERNEL_DIR and KERNEL_EABI_DIR.
find_kernel() {
  KERNEL_DIR="$(kernel_dir)" || exit
  echo "fb-test: kernel $(sed -n 's/^Version: //p' "$KERNEL_DIR/BUILDINFO") in $KERNEL_DIR"
  KERNEL_EABI_DIR="$(kernel_dir eabi-only)" || exit
  echo "fb-test: kernel without the old convention in $KERNEL_EABI_DIR"
}

# apt-get or apt-cache ($1) for Debian's armhf packages, with a
# configuration of its own (Debian's signed index; the system's apt set-up
# is untouched).
armhf_apt() {
  local tool="$1" a="$CACHE_ROOT/apt-fb-armhf-$BUSYBOX_SUITE"
  shift
  mkdir -p "$a/lists/partial" "$a/cache/archives/partial"
  echo "deb [arch=armhf signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
       "http://deb.debian.org/debian $BUSYBOX_SUITE main" >"$a/sources.list"
  "$tool" -o APT::Architecture=armhf -o APT::Architectures::=armhf -o Dir::State="$a" \
    -o Dir::State::Lists="$a/lists" -o Dir::State::status=/dev/null -o Dir::Cache="$a/cache" \
    -o Dir::Etc::SourceList="$a/sources.list" -o Dir::Etc::SourceParts=/nonexistent \
    -o Dir::Etc::Parts=/nonexistent -o Dir::Etc::PreferencesParts=/nonexistent \
    -o Debug::NoLocking=1 -o APT::Sandbox::User=root "$@"
}

# The shell and tools that run vortexroll.gpe: Debian's static busybox for
# armhf (ARMv7: its C library keeps its thread pointer in the CPU and never
# calls the kernel helper page), the suite's current version, cached; the
# newest cached one serves when the mirror cannot be reached.
fetch_busybox() {
  local out version dir tmp
  if ! out="$(armhf_apt apt-get -q update 2>&1)" || grep -q '^[EW]: \(Failed\|Some index\)' <<<"$out"; then
    grep -qi 'signature\|NO_PUBKEY\|not signed' <<<"$out" && fail "Debian's armhf index could not be trusted"
    dir="$(ls -d "$CACHE_ROOT"/fb-busybox-armhf-*/.vortex-complete 2>/dev/null | sort -V | tail -n 1)"
    [ -n "$dir" ] || skip "no Debian mirror reachable for busybox-static (armhf) and none cached"
    BUSYBOX_DIR="$(dirname "$dir")"
    echo "fb-test: no Debian mirror reachable: the cached $BUSYBOX_DIR serves"
    return 0
  fi
  version="$(armhf_apt apt-cache policy busybox-static 2>/dev/null | sed -n 's/^ *Candidate: //p')"
  [ -n "$version" ] && [ "$version" != "(none)" ] || fail "Debian's $BUSYBOX_SUITE has no busybox-static for armhf"
  BUSYBOX_DIR="$CACHE_ROOT/fb-busybox-armhf-${version//:/%3a}"
  [ -f "$BUSYBOX_DIR/.vortex-complete" ] && return 0
  mkdir -p "$CACHE_ROOT" || skip "cannot create the cache folder $CACHE_ROOT"
  tmp="$(mktemp -d "$CACHE_ROOT/.fb-busybox-new.XXXXXX")" || skip "cannot write to $CACHE_ROOT"
  echo "fb-test: fetching busybox-static $version (armhf)"
  (cd "$tmp" && armhf_apt apt-get -q download "busybox-static=$version") >"$tmp/log" 2>&1 ||
    { tail -n 5 "$tmp/log" >&2; rm -rf "$tmp"; fail "apt could not fetch busybox-static=$version, which the index names"; }
  local deb; deb="$(ls "$tmp"/busybox-static_*.deb)"
  dpkg-deb -x "$deb" "$tmp/x" && cp "$tmp/x/bin/busybox" "$tmp/busybox" ||
    { rm -rf "$tmp"; fail "cannot unpack $deb"; }
  echo "busybox-static $version armhf sha256 $(sha256sum "$deb" | cut -d' ' -f1) $(basename "$deb")" >"$tmp/BUILDINFO"
  rm -rf "$tmp/x" "$deb" "$tmp/log"
  touch "$tmp/.vortex-complete"
  mv -T "$tmp" "$BUSYBOX_DIR" 2>/dev/null || rm -rf "$tmp"
  [ -f "$BUSYBOX_DIR/.vortex-complete" ] || fail "could not move busybox into $BUSYBOX_DIR"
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
    fdtoverlay -i "$KERNEL_DIR/vexpress-v2p-ca9.dtb" -o "$WORK/vexpress-handheld.dtb" "$WORK/handheld-panel.dtbo" ||
    fail "could not put the panel into the device tree"
}

# The initramfs: /init, the two kernel probes, /bin/busybox and
# /sd/vortexroll, nothing else. The init and the probes have no C library
# (one would call the kernel helper page).
make_initramfs() {
  local root="$WORK/root" cc=(arm-linux-gnueabi-gcc -static -nostdlib -ffreestanding -marm -Os -Wall -Werror)
  rm -rf "$root"
  mkdir -p "$root/bin" "$root/sd"
  "${cc[@]}" -o "$root/init" "$FB_DIR/init.c" &&
    "${cc[@]}" -DPROBE_KUSER -o "$root/probe-kuser" "$FB_DIR/probe.c" &&
    "${cc[@]}" -DPROBE_OABI -o "$root/probe-oabi" "$FB_DIR/probe.c" || fail "building the init and the probes"
  cp "$BUSYBOX_DIR/busybox" "$root/bin/"
  cp -r "$GAME_DIR" "$root/sd/vortexroll"
  (cd "$root" && find . -mindepth 1 | LC_ALL=C sort | cpio -o -H newc --quiet --owner 0:0) | gzip -1 >"$WORK/initramfs.gz" ||
    fail "could not make the initramfs"
  echo "fb-test: initramfs $(du -k "$WORK/initramfs.gz" | cut -f1) KB: init, probes, busybox," \
       "sd/vortexroll ($(ls "$GAME_DIR" | wc -l) files)"
}

# Boots one kernel and plays one build of the game on it: NAME, KERNEL, then
# fb_drive.py's options (the init's words on the command line, the probes).
boot() {
  local name="$1" kernel="$2" status=0
  shift 2
  mkdir -p "$WORK/$name"
  echo "fb-test: --- $name: $(basename "$kernel")"
  python3 "$FB_DIR/fb_drive.py" --kernel "$kernel" --dtb "$WORK/vexpress-handheld.dtb" \
    --initrd "$WORK/initramfs.gz" --matcher "$MATCHER" --data "$ROOT/data" --workdir "$WORK/$name" "$@" || status=$?
  [ "$status" -eq 0 ] || FAILED="$FAILED $name"
}

# --- Run -------------------------------------------------------------------------

install_tools
mkdir -p "$WORK" || fail "cannot create $WORK"
find_kernel
fetch_busybox
T_KERNEL=$(now)
find_game
build_matcher
make_dtb
make_initramfs
cp "$KERNEL_DIR/BUILDINFO" "$WORK/kernel.buildinfo"
cp "$KERNEL_EABI_DIR/BUILDINFO" "$WORK/kernel-eabi-only.buildinfo"
cat "$BUSYBOX_DIR/BUILDINFO" >"$WORK/busybox.buildinfo"
T_READY=$(now)

FAILED=""
# The game asks the kernel at its first system call which convention it
# takes, and this kernel takes both: left to itself it chooses the old one,
# as on the handheld's Linux 2.4. After the probes: the helper page's read
# faults, and a program whose calls are all swi 0x900000+n runs.
boot old-convention "$KERNEL_DIR/zImage" --probes --init-words "VORTEX_PROBES=1 VORTEX_GAME=./vortexroll.gpe"
# The same game told to take the EABI convention (VORTEX_ARM_SYSCALLS=new,
# through the init and vortexroll.gpe), as on kernels without the old one.
boot eabi "$KERNEL_DIR/zImage" --init-words "VORTEX_GAME=./vortexroll.gpe VORTEX_ENV_VORTEX_ARM_SYSCALLS=new"
# The game left to itself on a kernel that has only EABI: its question
# (swi 0x900014 with r7 = 0xef000) is answered -ENOSYS there, so it takes
# EABI; had it chosen the old convention, its first call would fail.
boot eabi-only "$KERNEL_EABI_DIR/zImage" --init-words "VORTEX_GAME=./vortexroll.gpe"
T_END=$(now)
echo "fb-test: kernel and busybox $((T_KERNEL - T_START)) s, game, matcher and initramfs $((T_READY - T_KERNEL)) s," \
     "qemu $((T_END - T_READY)) s, total $((T_END - T_START)) s"
[ -z "$FAILED" ] || fail "the game on the framebuffer:$FAILED (captures and logs in $WORK)"
echo "fb-test: the game ran on the framebuffer through vortexroll.gpe in both system-call conventions and" \
     "on a kernel with EABI only, drew the desktop's frame, took Right and Escape, and powered off;" \
     "the kernels have no helper page"
