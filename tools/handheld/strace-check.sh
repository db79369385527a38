#!/usr/bin/env bash
# Plays a scripted game with the ARMv4T game under qemu's ARMv4T core, which
# takes it in the old system-call convention as Linux 2.4 does, with the pad
# on a stand-in /dev/GPIO (qemu's -L prefix), and lists the system calls the
# game made (qemu -strace). Fails unless the game started, finished a level,
# went from the results to the next one (it opened level1.txt), quit on
# Select with status 0, and every call it made is one of Linux 2.4's
# (tools/handheld/arm/linux-2.4-calls.txt): the others the game answers
# itself, so they never reach the kernel.
#
# Usage: tools/handheld/strace-check.sh GAME WORK_DIR
# Needs qemu-arm-static (or qemu-arm).
set -u
set -o pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
GAME="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
WORK="$2"
TABLE="$ROOT/tools/handheld/arm/linux-2.4-calls.txt"
QEMU="$(command -v qemu-arm-static || command -v qemu-arm)" || { echo "strace-check: no qemu-arm" >&2; exit 2; }
fail() { echo "strace-check: FAILED: $*" >&2; exit 1; }

rm -rf "$WORK"
mkdir -p "$WORK/game" "$WORK/root/dev"
cp "$ROOT"/data/*.bmp "$WORK/game/"
printf '#######\n#S_o_E#\n#######\n@60@Roll right@\n' >"$WORK/game/level0.txt"
printf '######\n#S__E#\n######\n@60@Again@\n' >"$WORK/game/level1.txt"
pad="$WORK/root/dev/GPIO"
# The pad's device: the 4-byte mask of the buttons held.
set_pad() {
  printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x00" \
    | dd of="$pad" conv=notrunc status=none
}
set_pad 0

(cd "$WORK/game" && QEMU_LD_PREFIX="$WORK/root" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
   exec "$QEMU" -cpu ti925t -strace -D "$WORK/strace.log" "$GAME" >"$WORK/game.out" 2>&1) &
game=$!
# The script, in seconds of the game's own clock: the drop-in and "Go!",
# Right held to the exit, the results, Start to the next level, Select.
for step in "5 0" "8 0x40" "6 0" "2 0x100" "6 0" "2 0x200" "0 0"; do
  set -- $step
  set_pad $(($2))
  sleep "$1"
  kill -0 "$game" 2>/dev/null || break
done
for _ in $(seq 60); do
  kill -0 "$game" 2>/dev/null || break
  sleep 1
done
if kill -0 "$game" 2>/dev/null; then
  kill "$game"
  fail "the game did not quit on Select (log in $WORK)"
fi
wait "$game"
status=$?
[ "$status" -eq 0 ] || fail "the game ended with status $status: $(tail -3 "$WORK/game.out")"
grep -q 'open("level1.txt"' "$WORK/strace.log" \
  || fail "the game never reached the next level (no open of level1.txt in $WORK/strace.log)"

# Every call by name (qemu prints the old convention's calls by their number's
# name); each must be in the table.
calls="$(sed -n 's/^[0-9][0-9]* \([a-z_0-9]*\)(.*/\1/p' "$WORK/strace.log" | sort | uniq -c | sort -rn)"
[ -n "$calls" ] || fail "no system calls in $WORK/strace.log"
bad=""
while read -r count name; do
  awk -v n="$name" '!/^#/ && $2 == n { found = 1 } END { exit !found }' "$TABLE" || bad="$bad $name($count)"
done <<<"$calls"
echo "strace-check: the scripted game made $(echo "$calls" | awk '{s += $1} END {print s}') calls of" \
     "$(echo "$calls" | wc -l) kinds:" $(echo "$calls" | awk '{printf "%s %d, ", $2, $1}')
[ -z "$bad" ] || fail "calls that Linux 2.4 lacks reached the kernel:$bad"
echo "strace-check: every call is one of Linux 2.4's; level 0 finished, level 1 started, Select quit with status 0"
