#!/usr/bin/env bash
# The Debian package as a user gets it: builds the .deb from a clean copy of
# the work tree with dpkg-buildpackage, checks it with lintian, appstreamcli
# and desktop-file-validate, then installs it with apt into a minimal Debian
# system (so that apt pulls what Depends names, and nothing else), starts
# the installed game there, plays the scripted game there on that system's
# SDL 1.2 and compares its frames with this desktop's, checks an installed
# level with the installed checker, purges the package and checks that
# nothing of it is left. Debian 12 (bookworm) by default; Debian 13
# (trixie), whose SDL 1.2 is sdl12-compat, with VORTEX_PACKAGE_SUITE=trixie.
#
# Usage: tests/release/package-test.sh [WORK_DIR]   (default: a fresh temp folder)
# Exit status: 0 all passed; 77 skipped, because the tools, root rights or the
# Debian mirror could not be had here (the reason is printed); 1 a check failed.
# The last line counts the checks: "N tests passed, 0 tests failed out of N".
#
# The minimal system is made once with mmdebstrap and cached outside the work
# tree as a tar file, keyed by the suite, the mirror and its package list; the
# packages apt downloads into it are cached beside it. Environment:
#   VORTEX_PACKAGE_CACHE  the cache folder
#                         (default ${XDG_CACHE_HOME:-$HOME/.cache}/vortexroll)
#   VORTEX_PACKAGE_JOBS   parallel build jobs (default 2)
#   VORTEX_PACKAGE_DEB    an existing .deb (its .changes beside it) to install
#                         instead of building one; it is not linted again
#   VORTEX_PACKAGE_OUT    a folder to copy the built .deb and .changes into
#   VORTEX_PACKAGE_SUITE  bookworm (the default) or trixie
#   VORTEX_SCRIPT_TOOL    the desktop build's vortexroll_script, which plays
#                         the scripted game (default build/tools/frame_script/)
set -u
set -o pipefail

ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=../../tools/reachable.sh
source "$ROOT/tools/reachable.sh"
JOBS="${VORTEX_PACKAGE_JOBS:-2}"
SUITE="${VORTEX_PACKAGE_SUITE:-bookworm}"
SCRIPT_TOOL="${VORTEX_SCRIPT_TOOL:-$ROOT/build/tools/frame_script/vortexroll_script}"
# The minimal system: what apt needs to install a local .deb, nothing more.
# The cache key is made from this, so a change makes a new system.
ROOT_VARIANT=apt
ROOT_LAYOUT=1
# A mirror that does not answer must not hold up the test run for long.
NET_TIMEOUT=900

CHECKS_NAME=package-test
[ "$SUITE" = bookworm ] || CHECKS_NAME="package-test-$SUITE"
skip() { echo "$CHECKS_NAME: skipped: $*" >&2; exit 77; }
now() { date +%s; }
T_START=$(now)

. "$ROOT/tests/release/checks.sh"
# Stops at a failure that leaves nothing further to check.
fatal() { failed=$((failed + 1)); echo "$CHECKS_NAME: FAIL: $*"; finish; }
case $SUITE in
  bookworm | trixie) ;;
  *) echo "$CHECKS_NAME: VORTEX_PACKAGE_SUITE is bookworm or trixie, not $SUITE"; exit 1 ;;
esac

# --- Tools -----------------------------------------------------------------

# Debian package that brings each command the stage runs.
declare -A TOOL_PACKAGE=(
  [dpkg-buildpackage]=dpkg-dev [dh]=debhelper [lintian]=lintian [appstreamcli]=appstream
  [desktop-file-validate]=desktop-file-utils [mmdebstrap]=mmdebstrap [cmake]=cmake
  [pkg-config]=pkg-config [g++]=g++ [unshare]=util-linux
)

install_tools() {
  [ "$(id -u)" -eq 0 ] || skip "not root: chroot and mount need root rights"
  local missing="" cmd
  for cmd in "${!TOOL_PACKAGE[@]}"; do
    command -v "$cmd" >/dev/null 2>&1 || missing="$missing ${TOOL_PACKAGE[$cmd]}"
  done
  # The package's own build dependencies.
  for p in libsdl1.2-dev libpng-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  command -v apt-get >/dev/null 2>&1 || skip "missing$missing and no apt-get to install them"
  echo "$CHECKS_NAME: installing$missing"
  local log; log="$(mktemp)"
  if ! { apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
         apt-get install -y -qq --no-install-recommends $missing; } >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    rm -f "$log"
    reachable "$(debian_mirror)" || skip "could not install$missing: Debian's mirror cannot be reached from here"
    fatal "apt could not install$missing (its log is above)"
  fi
  rm -f "$log"
}


# --- Build and lint ----------------------------------------------------------

# Copies what a checkout of the work tree holds (tracked files and new ones
# not ignored, as they are now) into $1: no build folders, nothing stale.
clean_copy() {
  mkdir -p "$1"
  if git -C "$ROOT" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$ROOT" && git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
      tar --null -T - -cf -) | tar -xf - -C "$1"
  else
    (cd "$ROOT" && tar --exclude='./build' --exclude='./build-*' -cf - .) | tar -xf - -C "$1"
  fi
}

build_package() {
  if [ -n "${VORTEX_PACKAGE_DEB:-}" ]; then
    DEB=$(realpath "$VORTEX_PACKAGE_DEB") CHANGES="${DEB%.deb}.changes"
    ARCH=$(dpkg-deb -f "$DEB" Architecture)
    check "the given ${DEB##*/} and its .changes are there" test -f "$DEB" -a -f "$CHANGES"
    return
  fi
  SRC="$WORK/src/vortexroll"
  clean_copy "$SRC" || fatal "could not copy the work tree"
  VERSION=$(cd "$SRC" && dpkg-parsechangelog -S Version)
  ARCH=$(dpkg --print-architecture)
  DEB="$WORK/src/vortexroll_${VERSION}_${ARCH}.deb"
  CHANGES="$WORK/src/vortexroll_${VERSION}_${ARCH}.changes"
  echo "$CHECKS_NAME: dpkg-buildpackage -us -uc -b in $SRC"
  if ! (cd "$SRC" && nice -n 10 dpkg-buildpackage -us -uc -b -j"$JOBS") >"$WORK/build.log" 2>&1; then
    tail -n 40 "$WORK/build.log"
    fatal "dpkg-buildpackage failed (log: $WORK/build.log)"
  fi
  check "dpkg-buildpackage built ${DEB##*/}" test -f "$DEB" -a -f "$CHANGES"
  if [ -n "${VORTEX_PACKAGE_OUT:-}" ]; then
    mkdir -p "$VORTEX_PACKAGE_OUT" && cp "$DEB" "$CHANGES" "$VORTEX_PACKAGE_OUT/" ||
      fatal "cannot copy the package into $VORTEX_PACKAGE_OUT"
  fi
  echo "$CHECKS_NAME: installed size $(dpkg-deb -f "$DEB" Installed-Size) KiB," \
       "package $(( $(stat -c %s "$DEB") / 1024 )) KiB"
}

# Silent: prints the tool's output, true when it is empty.
silent() {
  local out
  out=$("$@" 2>&1)
  local status=$?
  [ -n "$out" ] && echo "$out"
  [ "$status" -eq 0 ] && [ -z "$out" ]
}

# Lintian's tags of errors and warnings; info and pedantic tags are not shown.
lintian_quiet() {
  local out
  # Lintian would rather not run as root: it runs as nobody when it can.
  local as=""
  if command -v runuser >/dev/null 2>&1 && id nobody >/dev/null 2>&1; then
    chmod a+rx "$WORK" "${DEB%/*}" && as="runuser -u nobody --"
  fi
  out=$($as lintian --fail-on error,warning "$DEB" "$CHANGES" 2>&1)
  local status=$?
  [ -n "$out" ] && echo "$out" | sed 's/^/  lintian: /'
  [ "$status" -eq 0 ] && ! echo "$out" | grep -q '^[EW]:'
}

# AppStream's verdict on the packaged metainfo: a pass with nothing to say.
appstream_quiet() {
  local out
  out=$(appstreamcli validate --no-net "$UNPACKED"/usr/share/metainfo/*.metainfo.xml 2>&1)
  local status=$?
  echo "$out" | sed 's/^/  appstreamcli: /'
  [ "$status" -eq 0 ] && [ "$(echo "$out" | grep -c .)" -eq 1 ]
}

lint_package() {
  UNPACKED="$WORK/unpacked"
  dpkg-deb -x "$DEB" "$UNPACKED" || fatal "dpkg-deb cannot unpack ${DEB##*/}"
  check "lintian: no errors, no warnings on the .deb and the .changes" lintian_quiet
  check "appstreamcli validate --no-net: no errors, no warnings" appstream_quiet
  check "desktop-file-validate is silent" silent desktop-file-validate "$UNPACKED"/usr/share/applications/*.desktop
  # The desktop entry is named after the metainfo's component id.
  local id
  id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$UNPACKED"/usr/share/metainfo/*.metainfo.xml)
  check "the desktop entry is $id.desktop" test -f "$UNPACKED/usr/share/applications/$id.desktop"
}

# --- The minimal system ------------------------------------------------------

make_root_cache() {
  local key cache_root tmp log t0
  MIRROR=$(debian_mirror)
  key="$(printf '%s %s %s %s %s' "$SUITE" "$ARCH" "$ROOT_VARIANT" "$MIRROR" "$ROOT_LAYOUT" |
    sha256sum | cut -c1-12)"
  cache_root="${VORTEX_PACKAGE_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/vortexroll}"
  ROOT_TAR="$cache_root/root-$SUITE-$ARCH-$key.tar"
  APT_ARCHIVES="$cache_root/root-$SUITE-$ARCH-$key.debs"
  mkdir -p "$APT_ARCHIVES/partial" || skip "cannot create the cache folder $cache_root"
  if [ -f "$ROOT_TAR" ]; then
    echo "$CHECKS_NAME: minimal system (cached) $ROOT_TAR"
    return 0
  fi
  tmp="$(mktemp "$cache_root/.root-new.XXXXXX")" || skip "cannot write to $cache_root"
  log="$tmp.log"
  echo "$CHECKS_NAME: making the minimal $SUITE system from $MIRROR"
  t0=$(now)
  # The package lists are kept, so that apt in the copy installs without
  # updating them first.
  if ! timeout "$NET_TIMEOUT" mmdebstrap --mode=root --variant="$ROOT_VARIANT" --format=tar \
         --skip=cleanup/apt/lists "$SUITE" "$tmp" "deb $MIRROR $SUITE main" >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    rm -f "$tmp" "$log"
    reachable "$MIRROR" || skip "Debian's mirror $MIRROR cannot be reached from here"
    fatal "mmdebstrap could not make the $SUITE system from a mirror that answers (its log is above)"
  fi
  rm -f "$log"
  # Another run may have finished the same file meanwhile: either will do.
  mv -f "$tmp" "$ROOT_TAR" || skip "could not move the system into $ROOT_TAR"
  echo "$CHECKS_NAME: minimal system ready in $(( $(now) - t0 )) s: $ROOT_TAR"
}

# Runs the chroot steps in a mount namespace of their own, so that the
# mounts go with it however it ends.
run_in_root() {
  SYS="$WORK/root"
  mkdir -p "$SYS" && tar -xf "$ROOT_TAR" -C "$SYS" || fatal "cannot unpack $ROOT_TAR"
  cp "$DEB" "$SYS/tmp/" || fatal "cannot copy the package into the system"
  # The scripted game, its player and this desktop's frames of it.
  [ -x "$SCRIPT_TOOL" ] || fatal "$SCRIPT_TOOL is missing: build the desktop first"
  sh "$ROOT/tests/release/frames-script.sh" >"$SYS/tmp/frames.script" &&
    cp "$SCRIPT_TOOL" "$SYS/tmp/vortexroll_script" &&
    SDL_VIDEODRIVER=dummy "$SCRIPT_TOOL" "$ROOT/data" "$SYS/tmp/frames.script" >"$SYS/tmp/frames.desktop.txt" ||
    fatal "cannot play the scripted game on this desktop"
  cp /etc/resolv.conf "$SYS/etc/resolv.conf" 2>/dev/null
  unshare --mount --propagation private bash "$0" --inside "$SYS" "${DEB##*/}" "$APT_ARCHIVES" >"$WORK/inside.log" 2>&1
  local status=$?
  cat "$WORK/inside.log"
  if [ "$status" -eq 77 ]; then
    reachable "$MIRROR" || skip "apt inside the minimal system could not reach the mirror $MIRROR"
    fatal "apt inside the minimal system could not fetch from a mirror that answers (its log is above)"
  fi
  passed=$((passed + $(grep -c "^$CHECKS_NAME: ok: " "$WORK/inside.log")))
  failed=$((failed + $(grep -c "^$CHECKS_NAME: FAIL: " "$WORK/inside.log")))
  [ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || fatal "the steps in the minimal system ended with status $status"
}

# --- Inside the minimal system (run by run_in_root) ---------------------------

# No terminal for dpkg's progress; no fsync for every file unpacked, since
# the system is thrown away after the run.
APT_OPTIONS="-o Dpkg::Use-Pty=0 -o Dpkg::Options::=--force-unsafe-io"

# Runs a command in the system, with a plain environment.
in_root() {
  chroot "$SYS" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:/usr/games \
    HOME=/root LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

# apt installs the local .deb and whatever its Depends pull, no more.
apt_install() {
  local log="$SYS/tmp/apt.log"
  in_root apt-get install -y --no-install-recommends $APT_OPTIONS "/tmp/$DEB_NAME" >"$log" 2>&1 && return 0
  # Lists gone stale since the system was cached: fetch them and try again.
  echo "  (apt-get install failed; updating the package lists)"
  in_root apt-get update >>"$log" 2>&1 &&
    in_root apt-get install -y --no-install-recommends $APT_OPTIONS "/tmp/$DEB_NAME" >>"$log" 2>&1 && return 0
  tail -n 30 "$log"
  return 1
}

# The installed launcher starts the game, which runs until SIGTERM, ends
# with status 0 and writes nothing on the standard error stream.
game_runs() {
  rm -f "$SYS/tmp/game.err"
  chroot "$SYS" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root SDL_VIDEODRIVER=dummy \
    /usr/games/vortexroll >/dev/null 2>"$SYS/tmp/game.err" &
  local pid=$! status=0 running
  sleep 2
  running=$(readlink "/proc/$pid/exe" 2>/dev/null)
  cat "/proc/$pid/maps" >"$SYS/tmp/game.maps" 2>/dev/null
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" || status=$?
  if [ "$running" != "$SYS/usr/lib/games/vortexroll/vortexroll" ]; then
    echo "  after 2 s process $pid runs '${running:-nothing}', not the installed game"
    return 1
  fi
  [ "$status" -eq 0 ] || { echo "  the game ended with status $status after SIGTERM"; return 1; }
  [ -s "$SYS/tmp/game.err" ] && { echo "  the game wrote:"; cat "$SYS/tmp/game.err"; return 1; }
  return 0
}

# The game ran on sdl12-compat (SDL 1.2 over SDL 2) when $1 is yes, on
# classic SDL 1.2 otherwise.
game_sdl_is_compat() {
  local found=no
  grep -q 'libSDL2-2\.0\.so' "$SYS/tmp/game.maps" && found=yes
  echo "  libSDL2 in the game's memory: $found"
  [ "$found" = "$1" ]
}

# The installed launcher answers --version, and refuses to start the game
# without a display with status 1 and one line.
launcher_answers() {
  local out status=0
  out=$(in_root /usr/games/vortexroll --version 2>&1) || status=$?
  echo "  vortexroll --version: $out"
  [ "$status" -eq 0 ] && echo "$out" | grep -qx 'vortexroll [0-9.]*' || return 1
  status=0
  out=$(in_root /usr/games/vortexroll 2>&1) || status=$?
  echo "  vortexroll without a display: status $status: $out"
  [ "$status" -eq 1 ] && [ "$(echo "$out" | wc -l)" -eq 1 ]
}

# The scripted game, played in the system on its own SDL 1.2 with the
# installed levels and pictures, draws this desktop's frames, digest for
# digest.
frames_same() {
  local status=0 lib
  in_root SDL_VIDEODRIVER=dummy /tmp/vortexroll_script /usr/share/games/vortexroll /tmp/frames.script \
    >"$SYS/tmp/frames.txt" 2>"$SYS/tmp/frames.err" || status=$?
  lib=$(in_root ldd /tmp/vortexroll_script | sed -n 's/^[[:space:]]*libSDL-1\.2\.so\.0 => \([^ ]*\) .*/\1/p')
  echo "  SDL 1.2 in the system: $(in_root readlink -f "$lib")"
  if [ "$status" -ne 0 ]; then
    echo "  the script ended with status $status:"; head -n 5 "$SYS/tmp/frames.err"; return 1
  fi
  echo "  $(grep -c '^[0-9]' "$SYS/tmp/frames.txt") frames played, $(grep -c '^[0-9]' "$SYS/tmp/frames.desktop.txt") on the desktop"
  cmp -s "$SYS/tmp/frames.txt" "$SYS/tmp/frames.desktop.txt" && tail -n 1 "$SYS/tmp/frames.txt" | grep -qx quit && return 0
  diff "$SYS/tmp/frames.desktop.txt" "$SYS/tmp/frames.txt" | head -n 4
  return 1
}

# The installed checker passes an installed level, measuring its title with
# the installed font (no warning that it found none).
levelcheck_runs() {
  local out
  out=$(in_root vortexroll-levelcheck /usr/share/games/vortexroll/level3.txt 2>&1)
  local status=$?
  echo "  $out"
  [ "$status" -eq 0 ] && echo "$out" | grep -q ': no errors, no warnings$' &&
    ! echo "$out" | grep -q 'no font.bmp'
}

# Nothing the package installed is left after the purge, except folders
# that were there before it came (such as /usr/games).
nothing_left() {
  local left=0 path
  if in_root dpkg-query -W -f='${Status}' vortexroll 2>/dev/null | grep -q 'installed\|config-files'; then
    echo "  dpkg still knows vortexroll"; left=1
  fi
  while IFS= read -r path; do
    [ "$path" = /. ] && continue
    [ -e "$SYS$path" ] || [ -L "$SYS$path" ] || continue
    grep -qxF "$path" "$SYS/tmp/before.list" && [ -d "$SYS$path" ] && continue
    echo "  left behind: $path"; left=1
  done <"$SYS/tmp/package.list"
  path=$(cd "$SYS" && find . -xdev -path ./tmp -prune -o -path ./proc -prune -o -iname '*vortexroll*' -print | head)
  [ -n "$path" ] && { echo "  left behind: $path"; left=1; }
  return "$left"
}

inside() {
  SYS="$1" DEB_NAME="$2"
  local archives="$3"
  mount --bind /dev "$SYS/dev" && mount -t proc proc "$SYS/proc" &&
    mount --bind "$archives" "$SYS/var/cache/apt/archives" || { echo "cannot mount in $SYS"; exit 1; }
  (cd "$SYS" && find . -xdev | sed 's/^\.//') >"$SYS/tmp/before.list"
  local t0; t0=$(now)
  check "apt installs the .deb and its dependencies into a minimal $SUITE" apt_install
  if ! in_root dpkg-query -W vortexroll >/dev/null 2>&1; then
    grep -q 'Could not resolve\|Failed to fetch\|Temporary failure' "$SYS/tmp/apt.log" && exit 77
    exit 1
  fi
  echo "$CHECKS_NAME: apt install took $(( $(now) - t0 )) s"
  in_root dpkg -L vortexroll >"$SYS/tmp/package.list"
  check "the installed /usr/games/vortexroll runs, ends with status 0 on SIGTERM, stderr empty" game_runs
  if [ "$SUITE" = bookworm ]; then
    check "... on classic SDL 1.2 (no Recommends installed)" game_sdl_is_compat no
  else
    check "... on $SUITE's SDL 1.2, sdl12-compat" game_sdl_is_compat yes
  fi
  check "the installed launcher answers --version and starts nothing without a display" launcher_answers
  check "the scripted game draws the desktop's 900 frames on $SUITE's SDL 1.2" frames_same
  check "the installed vortexroll-levelcheck passes an installed level" levelcheck_runs
  check "apt-get purge removes the package" in_root apt-get purge -y -qq $APT_OPTIONS vortexroll
  check "nothing of the package is left" nothing_left
  # The caller counts the checks from the lines above.
  [ "$failed" -eq 0 ]
  exit
}

if [ "${1:-}" = --inside ]; then
  shift
  inside "$@"
fi

# --- Main ----------------------------------------------------------------------

install_tools
WORK="${1:-}"
if [ -z "$WORK" ]; then
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/vortexroll-package.XXXXXX") || skip "no temp folder"
  trap 'rm -rf "$WORK"' EXIT
fi
mkdir -p "$WORK" && WORK=$(cd "$WORK" && pwd) || skip "cannot create $WORK"
build_package
T_BUILT=$(now)
# A given package was linted where it was built.
[ -n "${VORTEX_PACKAGE_DEB:-}" ] || lint_package
T_LINTED=$(now)
make_root_cache
T_READY=$(now)
run_in_root
T_END=$(now)
echo "$CHECKS_NAME: build $((T_BUILT - T_START)) s, lintian and checks $((T_LINTED - T_BUILT)) s," \
     "minimal system $((T_READY - T_LINTED)) s, install/start/purge $((T_END - T_READY)) s," \
     "total $((T_END - T_START)) s"
finish
