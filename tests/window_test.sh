#!/bin/sh
# Plays the real game in a real X window: starts it under Xvfb with the x11
# driver, rolls right with real key presses, takes a screenshot, quits with
# Escape, and checks the status, the error stream and the picture.
# Usage: window_test.sh GAME DATA_DIR WORK_DIR [EMULATOR...]
# A cross build names its emulator last; the game is started through it.
set -u
game=$1 data=$2 work=$3
shift 3
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 77; }
done
mkdir -p "$work"
n=90
while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
export DISPLAY=":$n"
Xvfb "$DISPLAY" -screen 0 640x480x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
game_pid=""
cleanup() { [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null; kill "$xvfb" 2>/dev/null; }
trap cleanup EXIT
i=0
until xdotool getmouselocation >/dev/null 2>&1; do
  i=$((i + 1)); [ $i -gt 50 ] && { echo "Xvfb did not start"; exit 1; }; sleep 0.1
done

# libX11 keeps a few strings it never frees; only that library is excused.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp:print_suppressions=0"
(cd "$data" && SDL_VIDEODRIVER=x11 exec "$@" "$game") 2>"$work/game.err" &
game_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --classname vortexroll | head -n 1)
[ -n "$window" ] || { echo "no game window appeared"; exit 1; }
# Without a window manager, keys reach an SDL 1.2 window only once it has the focus.
xdotool windowfocus --sync "$window" || { echo "could not focus the game window"; exit 1; }
sleep 2            # the drop-in and "Go!"
xdotool keydown Right
sleep 1
xdotool keyup Right
sleep 0.3
import -window root -crop 320x240+0+0 "$work/window.png"
xdotool key Escape
i=0
while kill -0 "$game_pid" 2>/dev/null; do
  i=$((i + 1)); [ $i -gt 100 ] && { echo "game did not quit on Escape"; exit 1; }; sleep 0.1
done
status=0
wait "$game_pid" || status=$?
game_pid=""

fail=0
[ "$status" -eq 0 ] || { echo "game ended with status $status"; fail=1; }
if [ -s "$work/game.err" ]; then echo "game wrote to stderr:"; cat "$work/game.err"; fail=1; fi
colours=$(convert "$work/window.png" -format %k info:)
echo "screenshot $work/window.png has $colours colours"
# The tunnel alone brings hundreds of colours; a blank or black window has one.
[ "$colours" -gt 200 ] || { echo "window looks blank"; fail=1; }
exit $fail
