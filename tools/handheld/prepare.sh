#!/usr/bin/env bash
# Makes what the handheld stages of ./test.sh take from the cache, before
# they ask for it: the toolchain and the libraries of both targets
# (tools/handheld/toolchain.sh) and the test system's two kernels
# (tools/handheld/kernel/build.sh), side by side. None of it depends on the
# work tree, and on a machine with nothing cached it is most of the run's
# processor time, much of it in configure scripts that keep one core busy:
# started with the run, it fills the cores that the first builds and the
# other lane leave free. Each part takes the lock its stage takes, so a
# stage that gets there first waits for it and then finds it made; with
# everything cached it ends in seconds.
#
# Usage: tools/handheld/prepare.sh install   installs the Debian packages
#                                            the handheld stages run, when
#                                            missing (one apt at a time:
#                                            call it before the lanes start)
#        tools/handheld/prepare.sh build     the libraries and the kernels
# Exit status: 0 made or found; otherwise the status of the first part that
# did not succeed (77 when this machine cannot have its tools). The stages
# make the same calls again and report a failure or skip as their own, so
# test.sh only prints this script's log.
set -u
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=toolchain.sh
source "$ROOT/tools/handheld/toolchain.sh"

# Runs one part ($1 names it) in the background; its status goes to
# $work/NAME.status.
part() {
  local name="$1"
  shift
  ( st=0; "$@" || st=$?; echo "$st" >"$work/$name.status"
    echo "prepare: $(date +%T) $name ended with status $st${HH_WHY:+: $HH_WHY}" ) &
}

case "${1:-}" in
  install)
    hh_install_tools || { echo "prepare: $HH_WHY" >&2; exit 1; }
    # The kernel build's tools (the framebuffer stage installs its own).
    "$ROOT/tools/handheld/kernel/build.sh" --install-only
    ;;
  build)
    work="$(mktemp -d)" || exit 1
    trap 'rm -rf "$work"' EXIT
    # zig first, once: both targets' set-ups would fetch it otherwise.
    hh_zig || { echo "prepare: $HH_WHY" >&2; exit 1; }
    echo "prepare: $(date +%T) the libraries of armv4t and aarch64 and both kernels, side by side"
    part armv4t handheld_setup armv4t
    part aarch64 handheld_setup aarch64
    part kernels "$ROOT/tools/handheld/kernel/build.sh"
    wait
    status=0
    for name in armv4t aarch64 kernels; do
      st="$(cat "$work/$name.status" 2>/dev/null || echo 1)"
      [ "$status" -ne 0 ] || status="$st"
    done
    exit "$status"
    ;;
  *)
    echo "usage: tools/handheld/prepare.sh install|build" >&2
    exit 2
    ;;
esac
