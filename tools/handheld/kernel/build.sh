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
# Usage: tools/handheld/kernel/build.sh [eabi-only | --install-only]
# With eabi-only, the same kernel without the old convention
# (CONFIG_OABI_COMPAT off), as the later handhelds' and today's kernels
# are: on it the game must choose the EABI convention by itself. Whichever
# is asked for, a build makes both variants that are not cached yet from one
# fetch and unpack of the source: the second starts from a copy of the
# first's objects, and Kbuild compiles again only what reads a changed
# option (the build number is held at 1 in both). The EABI-only kernel is
# built first: turning the old convention off also gives the architecture
# seccomp filters and system-call auditing, which most files read (about
# 530 of the 609 files compiled again that way round), while the other way
# round the second kernel took half the first's time. One build of a series at a time: another
# run waits on the lock and then finds its kernel made. --install-only
# installs the Debian packages the build runs, when missing, and stops.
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
LAYOUT=2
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

# Writes the fragment of variant $1 ("" or eabi-only) to file $2.
write_fragment() {
  local edit
  case "$1" in
    "") edit="" ;;
    eabi-only) edit='s/^CONFIG_OABI_COMPAT=y$/# CONFIG_OABI_COMPAT is not set/' ;;
    *) fail "unknown variant $1 (usage: build.sh [eabi-only])" ;;
  esac
  sed "$edit" "$FRAGMENT_SOURCE" >"$2" || fail "cannot write the fragment"
}

# The cache key of the fragment in file $1.
fragment_key() {
  printf '%s layout %s' "$(cat "$1")" "$LAYOUT" | sha256sum | cut -c1-12
}

# Fetches and unpacks VERSION once into $work, then builds each variant
# named whose folder is not complete yet, and moves each into place
# complete. The first builds from scratch in $work/build; a later one in a
# copy of that folder, configured anew.
build() {
  local t0 t1 t2 variant first=""
  mkdir -p "$CACHE_ROOT" || skip "cannot create the cache folder $CACHE_ROOT"
  # Global, for the trap: the work folders go whichever way the script ends.
  # The results are made beside the cache's folders, to be moved into place
  # whole; the source and the objects (about 2 GB in 80,000 files) go to
  # memory when it has room, where unpacking and removing them is quick.
  outs="$(mktemp -d "$CACHE_ROOT/.kernel-out.XXXXXX")" || skip "cannot write to $CACHE_ROOT"
  work="$(mktemp -d "$(scratch_root)/.vortex-kernel-work.XXXXXX")" || skip "cannot make a work folder"
  trap 'rm -rf "${work:-}" "${outs:-}" "$FRAGMENT"' EXIT
  trap 'exit 1' INT TERM
  mkdir -p "$work/dl"
  t0=$(now)
  log "fetching Debian's source linux=$VERSION ($SUITE)"
  (cd "$work/dl" && kernel_apt apt-get -q --download-only source "linux=$VERSION") >"$work/fetch.log" 2>&1 ||
    { tail -n 5 "$work/fetch.log" >&2; fail "apt could not fetch linux=$VERSION, which the signed index names"; }
  t1=$(now)
  log "unpacking and applying Debian's patches"
  dpkg-source -x "$work/dl/linux_$VERSION.dsc" "$work/src" >"$work/unpack.log" 2>&1 ||
    { tail -n 5 "$work/unpack.log" >&2; fail "dpkg-source could not unpack linux_$VERSION.dsc"; }
  t2=$(now)
  SOURCE_SECONDS="fetch $((t1 - t0)), unpack $((t2 - t1))"
  # The kernel's build time, which it shows and stamps on its built-in
  # initramfs: the source's own date, so that a build of the same source
  # and configuration makes the same bytes.
  STAMP="$(dpkg-parsechangelog -l "$work/src/debian/changelog" -S Date 2>/dev/null)"
  date -d "$STAMP" +%s >/dev/null 2>&1 || fail "no date in linux_$VERSION's debian/changelog"
  for variant in "$@"; do
    [ -f "$(variant_dir "$variant")/.vortex-complete" ] && continue
    build_variant "$variant" "$first"
    first="$work/build${variant:+-$variant}"
  done
  rm -rf "$work/src"
}

# Where the source is unpacked and built: /dev/shm when it has 6 GB free,
# else the cache folder (VORTEX_KERNEL_WORK names another).
scratch_root() {
  local free
  if [ -n "${VORTEX_KERNEL_WORK:-}" ]; then echo "$VORTEX_KERNEL_WORK"; return; fi
  free="$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')"
  if [ -w /dev/shm ] && [ "${free:-0}" -ge $((6 * 1024 * 1024)) ]; then echo /dev/shm; else echo "$CACHE_ROOT"; fi
}

# The cache folder of variant $1 of VERSION.
variant_dir() {
  local f key
  f="$(mktemp)" || fail "cannot make a temporary file"
  write_fragment "$1" "$f"
  key="$(fragment_key "$f")"
  rm -f "$f"
  echo "$CACHE_ROOT/kernel-linux-$VERSION-$key"
}

# Builds variant $1 into its cache folder: from scratch, or from the
# objects in build folder $2 when one is given.
build_variant() {
  local variant="$1" from="$2" obj="$work/build${1:+-$1}" tmp="$outs/out${1:+-$1}" dir t0 t1 f
  dir="$(variant_dir "$variant")"
  write_fragment "$variant" "$FRAGMENT"
  mkdir -p "$tmp"
  t0=$(now)
  [ -z "$from" ] || cp -a "$from" "$obj" || fail "could not copy the objects of $from"
  log "building (allnoconfig + $(basename "$FRAGMENT_SOURCE")${variant:+, $variant}${from:+, from the objects of $(basename "$from")}, -j$JOBS)"
  local make=(make -C "$work/src" O="$obj" ARCH=arm CROSS_COMPILE=arm-linux-gnueabi- -j"$JOBS"
              KBUILD_BUILD_TIMESTAMP="$STAMP" KBUILD_BUILD_USER=vortexroll KBUILD_BUILD_HOST=vortexroll
              KBUILD_BUILD_VERSION=1)
  "${make[@]}" KCONFIG_ALLCONFIG="$FRAGMENT" allnoconfig >"$obj.log" 2>&1 ||
    { tail -n 20 "$obj.log" >&2; fail "allnoconfig with $FRAGMENT"; }
  check_config "$obj/.config"
  "${make[@]}" zImage "$DTB" >>"$obj.log" 2>&1 ||
    { grep -E 'error|Error' "$obj.log" | head -n 20 >&2; fail "the kernel did not build (log: $obj.log)"; }
  cp "$obj/arch/arm/boot/zImage" "$obj/arch/arm/boot/dts/$DTB" "$tmp/" &&
    cp "$obj/.config" "$tmp/config" || fail "the build left no zImage or $DTB"
  t1=$(now)
  {
    echo "Source: linux"
    echo "Version: $VERSION"
    echo "Suite: $SUITE (Debian's signed index; apt checked each file against it)"
    echo "Checksums-Sha256:"
    for f in "$work"/dl/*; do
      echo " $(sha256sum "$f" | cut -d' ' -f1) $(stat -c %s "$f") $(basename "$f")"
    done
    echo "Config-Fragment: $(basename "$FRAGMENT_SOURCE")${variant:+ ($variant)} sha256 $(sha256sum "$FRAGMENT" | cut -d' ' -f1)"
    echo "Config-Sha256: $(sha256sum "$tmp/config" | cut -d' ' -f1)"
    echo "Compiler: $(arm-linux-gnueabi-gcc --version | head -n 1)"
    echo "Output-Sha256:"
    echo " $(sha256sum "$tmp/zImage" | cut -d' ' -f1) zImage"
    echo " $(sha256sum "$tmp/$DTB" | cut -d' ' -f1) $DTB"
    if [ -n "$from" ]; then
      echo "Built-From: a copy of the objects of the $(basename "$from") folder, configured anew"
    else
      echo "Built-From: scratch"
    fi
    echo "Build-Date: $STAMP (the source's changelog)"
    echo "Seconds: $SOURCE_SECONDS (one for both variants), build $((t1 - t0)), jobs $JOBS"
  } >"$tmp/BUILDINFO"
  touch "$tmp/.vortex-complete"
  mv -T "$tmp" "$dir" 2>/dev/null || [ -f "$dir/.vortex-complete" ] || fail "could not move the kernel into $dir"
  log "built ${variant:-the default variant} in $((t1 - t0)) s ($SOURCE_SECONDS before): $dir"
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
if [ "$VARIANT" = --install-only ]; then
  install_tools
  exit 0
fi
# The fragment as a build applies it (the variant's lines changed).
FRAGMENT="$(mktemp)" || fail "cannot make a temporary file"
trap 'rm -f "$FRAGMENT"' EXIT
write_fragment "$VARIANT" "$FRAGMENT"
KEY="$(fragment_key "$FRAGMENT")"
VERSION=""
CACHED=""
install_tools
mkdir -p "$CACHE_ROOT" || skip "cannot create the cache folder $CACHE_ROOT"
exec {lock}>"$CACHE_ROOT/kernel-linux-$SERIES.lock" && flock "$lock" || fail "cannot lock $CACHE_ROOT/kernel-linux-$SERIES.lock"
resolve_version
if [ -n "$CACHED" ]; then
  DIR="$CACHED"
else
  DIR="$CACHE_ROOT/kernel-linux-$VERSION-$KEY"
  if [ -f "$DIR/.vortex-complete" ]; then
    log "linux $VERSION (cached) $DIR"
  else
    build eabi-only ""
    [ -f "$DIR/.vortex-complete" ] || fail "the build left no $DIR"
  fi
fi
echo "$DIR"
