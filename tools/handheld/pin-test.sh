#!/usr/bin/env bash
# The handheld libraries' pins, tried cheaply after the handheld stage has
# filled the cache: a pin the mirror does not have fails the set-up with
# its reason (never a skip), and a complete cache is used as it is when the
# network is taken away.
#
# Usage: tools/handheld/pin-test.sh [TARGET]   (default: armv4t)
# Exit status: 0 both held; 77 skipped, because the mirror cannot be
# reached or the network cannot be taken away here; 1 a check failed.
set -u
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
TARGET="${1:-armv4t}"
CHECKS_NAME=pin-test
# shellcheck source=../../tests/release/checks.sh
source "$ROOT/tests/release/checks.sh"
# shellcheck source=../reachable.sh
source "$ROOT/tools/reachable.sh"
skip() { echo "pin-test: skipped: $*" >&2; exit 77; }

# Runs handheld_setup for TARGET in a shell of its own with the given
# environment; prints its output and "status N".
setup_in() {
  env "$@" bash -c 'source "$1"; handheld_setup_or_exit pin-test "$2"; echo "prefix $HH_PREFIX"' \
    - "$ROOT/tools/handheld/toolchain.sh" "$TARGET" 2>&1
  echo "status $?"
}

reachable "$(debian_mirror)" || skip "Debian's mirror cannot be reached, so a missing pin cannot be asked for"
unshare_net=(unshare -n)
[ "$(id -u)" -eq 0 ] || unshare_net=(unshare -r -n)
"${unshare_net[@]}" true 2>/dev/null || skip "the network cannot be taken away here (${unshare_net[*]})"

missing="$(setup_in VORTEX_HANDHELD_PINS='libpng1.6=0.0.0')"
echo "$missing"
check "a pin the mirror lacks fails with its reason" \
  grep -q '^pin-test: FAILED: Debian bookworm has no source libpng1.6 of upstream version 0.0.0' <<<"$missing"
check "and fails, not skips" grep -qx 'status 1' <<<"$missing"

online="$(setup_in)"
offline="$("${unshare_net[@]}" bash -c "$(declare -f setup_in); ROOT='$ROOT' TARGET='$TARGET' setup_in")"
echo "$offline"
check "without the network, the complete cache is used" grep -qx 'status 0' <<<"$offline"
check "and it is the same folder as with the network" \
  test "$(grep '^prefix ' <<<"$offline")" = "$(grep '^prefix ' <<<"$online")"
finish
