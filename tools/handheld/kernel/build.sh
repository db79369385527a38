#!/usr/bin/env bash
# Builds (once) the kernel of the handheld's test system: Linux from Debian's
# source package `linux` of bookworm, for qemu-system-arm's vexpress-a9,
# configured from allnoconfig plus handheld.config beside this script: both
# system-call conventions (old ARM and EABI), no kernel helper page, the
# CLCD's framebuffer, the virtual terminals and the keyboard port built in.
#
# The source is the suite's current revision of the series in
# VORTEX_KERNEL_SERIES (default 6.1), as Debian's signed index names it; apt
# checks every file against that index. The result is cached in
#   ~/.cache/vortexroll/kernel-linux-VERSION-KEY/   (VORTEX_ARM_CACHE moves it)
#     zImage, vexpress-v2p-ca9.dtb, config, BUILDINFO
# where KEY is a hash of handheld.config and of this build's layout, and
# BUILDINFO records the source version, the checksums of its files, the
# configuration's hash, the compiler and the times taken. Without a route
# to the mirror, the newest complete cached build of the series and
# configuration serves.
#
# Usage: tools/handheld/kernel/build.sh [eabi-only]
# With eabi-only, the same kernel without the old convention
# (CONFIG_OABI_COMPAT off), as the later handhelds' and today's kernels
# are: on it the game must choose the EABI convention by itself.
# Prints progress on standard error and the kernel's folder on standard
# output. Exit status: 0 built or found; 77 when this machine cannot have
# the tools (no route to the mirror and nothing cached, no root to install
# a missing tool); anything else is a failure (the mirror lacks the series,
# a file differs, the configuration lost a line, the build failed).
set -u
set -o pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
FRAGMENT_SOURCE="$HERE/handheld.config"
VARIANT="${1:-}"
SUITE=bookworm
SERIES="${VORTEX_KERNEL_SERIES:-6.1}"
JOBS="${VORTEX_KERNEL_JOBS:-2}"
CACHE_ROOT="${VORTEX_ARM_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/vortexroll}"
# Bump when the way the kernel is built changes.
LAYOUT=1
DTB=vexpress-v2p-ca9.dtb

log() { echo "kernel: $*" >&2; }
skip() { echo "kernel: skipped: $*" >&2; exit 77; }
fail() { echo "kernel: FAILED: $*" >&2; exit 1; }
now() { date +%s; }

# Installs Debian's packages for the commands the build runs, when missing.
install_tools() {
  local missing="" pair cmd
  for pair in arm-linux-gnueabi-gcc:gcc-arm-linux-gnueabi gcc:gcc make:make bc:bc bison:bison flex:flex \
              dpkg-source:dpkg-dev xz:xz-utils perl:perl /usr/include/stdio.h:libc6-dev; do
    cmd="${pair%%:*}"
    command -v "$cmd" >/dev/null 2>&1 || [ -e "$cmd" ] || missing="$missing ${pair#*:}"
  done
  [ -z "$missing" ] && return 0
  [ "$(id -u)" -eq 0 ] || skip "missing$missing and not root"
  log "installing$missing"
  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq --no-install-recommends $missing; } >/dev/null 2>&1 \
    || skip "could not install$missing"
}

# apt-get or apt-cache ($1) with a private source list and lists: Debian's
# signed index of the suite's sources; the machine's apt set-up is neither
# read nor changed.
kernel_apt() {
  local tool="$1" a="$CACHE_ROOT/apt-kernel-$SUITE"
  shift
  mkdir -p "$a/lists/partial" "$a/cache/archives/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $SUITE main" \
    >"$a/sources.list"
  "$tool" -o Dir::Etc::SourceList="$a/sources.list" -o Dir::Etc::SourceParts=/nonexistent \
    -o Dir::Etc::Parts=/nonexistent -o Dir::Etc::PreferencesParts=/nonexistent \
    -o Dir::State::Lists="$a/lists" -o Dir::Cache="$a/cache" -o Debug::NoLocking=1 \
    -o APT::Sandbox::User=root "$@"
}

# The newest complete cached build of this series and key, or nothing.
newest_cached() {
  local d best=""
  for d in "$CACHE_ROOT"/kernel-linux-"$SERIES".*-"$KEY"; do
    [ -f "$d/.vortex-complete" ] || continue
    best="$(printf '%s\n%s\n' "$best" "$d" | sed '/^$/d' | sort -V | tail -n 1)"
  done
  echo "$best"
}

# Sets VERSION to the suite's current revision of the series, from the
# signed index; without a route to the mirror, takes the newest cached
# build instead (and says so) or skips.
resolve_version() {
  local out
  if ! out="$(kernel_apt apt-get -q update 2>&1)" || grep -q '^[EW]: \(Failed\|Some index\)' <<<"$out"; then
    if grep -qi 'signature\|NO_PUBKEY\|Hash Sum\|not signed' <<<"$out"; then
      fail "Debian's index of $SUITE could not be trusted: $(grep '^[EW]:' <<<"$out" | head -n 3 | tr '\n' ' ')"
    fi
    CACHED="$(newest_cached)"
    [ -n "$CACHED" ] || skip "no Debian mirror reachable ($(grep '^[EW]:' <<<"$out" | head -n 1)) and no cached kernel"
    log "no Debian mirror reachable: the cached build $CACHED serves"
    return 0
  fi
  VERSION="$(kernel_apt apt-cache showsrc linux 2>/dev/null | sed -n 's/^Version: //p' |
             grep -E "^${SERIES//./\\.}\.[0-9]+-" | sort -V | tail -n 1)"
  [ -n "$VERSION" ] || fail "Debian's $SUITE has no source of linux $SERIES.x (the mirror answered)"
}

# Fetches, unpacks and builds VERSION into a new folder, and moves it into
# place complete.
build() {
  local tmp t0 t1 t2 t3 f
  mkdir -p "$CACHE_ROOT" || skip "cannot create the cache folder $CACHE_ROOT"
  # Global, for the trap: the work folder goes whichever way the script ends.
  work="$(mktemp -d "$CACHE_ROOT/.kernel-work.XXXXXX")" || skip "cannot write to $CACHE_ROOT"
  trap 'rm -rf "${work:-}" "$FRAGMENT"' EXIT
  trap 'exit 1' INT TERM
  tmp="$work/out"
  mkdir -p "$tmp" "$work/dl"
  t0=$(now)
  log "fetching Debian's source linux=$VERSION ($SUITE)"
  (cd "$work/dl" && kernel_apt apt-get -q --download-only source "linux=$VERSION") >"$work/fetch.log" 2>&1 ||
    { tail -n 5 "$work/fetch.log" >&2; fail "apt could not fetch linux=$VERSION, which the signed index names"; }
  t1=$(now)
  log "unpacking and applying Debian's patches"
  dpkg-source -x "$work/dl/linux_$VERSION.dsc" "$work/src" >"$work/unpack.log" 2>&1 ||
    { tail -n 5 "$work/unpack.log" >&2; fail "dpkg-source could not unpack linux_$VERSION.dsc"; }
  t2=$(now)
  log "building (allnoconfig + $(basename "$FRAGMENT_SOURCE")${VARIANT:+, $VARIANT}, -j$JOBS)"
  local make=(make -C "$work/src" O="$work/build" ARCH=arm CROSS_COMPILE=arm-linux-gnueabi- -j"$JOBS"
              KBUILD_BUILD_TIMESTAMP="$VERSION" KBUILD_BUILD_USER=vortexroll KBUILD_BUILD_HOST=vortexroll)
  "${make[@]}" KCONFIG_ALLCONFIG="$FRAGMENT" allnoconfig >"$work/build.log" 2>&1 ||
    { tail -n 20 "$work/build.log" >&2; fail "allnoconfig with $FRAGMENT"; }
  check_config "$work/build/.config"
  "${make[@]}" zImage "$DTB" >>"$work/build.log" 2>&1 ||
    { grep -E 'error|Error' "$work/build.log" | head -n 20 >&2; fail "the kernel did not build (log: $work/build.log)"; }
  cp "$work/build/arch/arm/boot/zImage" "$work/build/arch/arm/boot/dts/$DTB" "$tmp/" &&
    cp "$work/build/.config" "$tmp/config" || fail "the build left no zImage or $DTB"
  t3=$(now)
  {
    echo "Source: linux"
    echo "Version: $VERSION"
    echo "Suite: $SUITE (Debian's signed index; apt checked each file against it)"
    echo "Checksums-Sha256:"
    for f in "$work"/dl/*; do
      echo " $(sha256sum "$f" | cut -d' ' -f1) $(stat -c %s "$f") $(basename "$f")"
    done
    echo "Config-Fragment: $(basename "$FRAGMENT_SOURCE")${VARIANT:+ ($VARIANT)} sha256 $(sha256sum "$FRAGMENT" | cut -d' ' -f1)"
    echo "Config-Sha256: $(sha256sum "$tmp/config" | cut -d' ' -f1)"
    echo "Compiler: $(arm-linux-gnueabi-gcc --version | head -n 1)"
    echo "Output-Sha256:"
    echo " $(sha256sum "$tmp/zImage" | cut -d' ' -f1) zImage"
    echo " $(sha256sum "$tmp/$DTB" | cut -d' ' -f1) $DTB"
    echo "Seconds: fetch $((t1 - t0)), unpack $((t2 - t1)), build $((t3 - t2)), jobs $JOBS"
  } >"$tmp/BUILDINFO"
  touch "$tmp/.vortex-complete"
  mv -T "$tmp" "$DIR" 2>/dev/null || [ -f "$DIR/.vortex-complete" ] || fail "could not move the kernel into $DIR"
  log "built in $((t3 - t0)) s (fetch $((t1 - t0)), unpack $((t2 - t1)), build $((t3 - t2))): $DIR"
}

# Fails unless every line of the fragment holds in the final configuration:
# a symbol whose dependencies are not met is dropped by Kconfig silently.
check_config() {
  local config="$1" line name lost=""
  while IFS= read -r line; do
    case "$line" in
      CONFIG_*=*) grep -qxF "$line" "$config" || lost="$lost $line" ;;
      "# CONFIG_"*" is not set")
        name="${line#\# }"; name="${name%% *}"
        grep -q "^$name=" "$config" && lost="$lost $name=n" ;;
    esac
  done <"$FRAGMENT"
  [ -z "$lost" ] || fail "the configuration did not keep:$lost"
}

[ -f "$FRAGMENT_SOURCE" ] || fail "no $FRAGMENT_SOURCE"
case "$VARIANT" in
  "") edit="" ;;
  eabi-only) edit='s/^CONFIG_OABI_COMPAT=y$/# CONFIG_OABI_COMPAT is not set/' ;;
  *) fail "unknown variant $VARIANT (usage: build.sh [eabi-only])" ;;
esac
# The fragment as this build applies it (the variant's lines changed).
FRAGMENT="$(mktemp)" || fail "cannot make a temporary file"
trap 'rm -f "$FRAGMENT"' EXIT
sed "$edit" "$FRAGMENT_SOURCE" >"$FRAGMENT" || fail "cannot write the fragment"
KEY="$(printf '%s layout %s' "$(cat "$FRAGMENT")" "$LAYOUT" | sha256sum | cut -c1-12)"
VERSION=""
CACHED=""
install_tools
resolve_version
if [ -n "$CACHED" ]; then
  DIR="$CACHED"
else
  DIR="$CACHE_ROOT/kernel-linux-$VERSION-$KEY"
  if [ -f "$DIR/.vortex-complete" ]; then
    log "linux $VERSION (cached) $DIR"
  else
    build
  fi
fi
echo "$DIR"
