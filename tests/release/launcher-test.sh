#!/bin/sh
# The launcher (./play.sh's, which is the installed one's script with the
# build's paths) as a player meets it:
#   options  the options and refusals, by table, without a display;
#   start    the game under SDL's dummy driver: started or not, --level's
#            private folder of links, signals passed on, the folder removed;
#   window   under Xvfb on a 1920x1080 screen: the window size asked of
#            sdl12-compat, by table, and level 12's name in the title line
#            with --level 12.
# Usage: launcher-test.sh STEP LAUNCHER GAME DATA_DIR WORK_DIR
# Exit status 0 passed, 1 a check failed, 77 the step's tools are missing.
set -u
step=$1 launcher=$2 game=$3 data=$4 work=$5
CHECKS_NAME="launcher-$step"
. "$(dirname "$0")/checks.sh"
mkdir -p "$work" || exit 1
# libX11 and SDL 2 keep a few strings they never free; only those libraries
# are excused when the game is built with the sanitizers.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/../lsan.supp:print_suppressions=0"

# Runs the launcher with ARGS in a plain environment plus the VAR=VALUE
# words before "--"; leaves its status in $status, its output in $work/out
# and $work/err.
run() {
  vars=""
  while [ "$1" != -- ]; do vars="$vars $1"; shift; done
  shift
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u SDL12COMPAT_WINDOW_SCALING $vars \
    timeout 10 sh "$launcher" "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
}

# True when the last run ended with status $1 and its standard error has
# $2 lines, the first of which matches the pattern $3.
ended() {
  lines=$(grep -c . "$work/err")
  if [ "$status" -eq "$1" ] && [ "$lines" -eq "$2" ] &&
     { [ -z "$3" ] || head -n 1 "$work/err" | grep -q -- "$3"; }; then
    return 0
  fi
  echo "  status $status, $lines line(s) on stderr:"; sed 's/^/    /' "$work/err"
  return 1
}

# The number of shipped levels, as the game counts them.
level_count() {
  n=0
  while [ -f "$data/level$n.txt" ]; do n=$((n + 1)); done
  echo "$n"
}

# True when the last run ended with status 2 and printed its argument on
# one line as $1: no control byte on stderr, the escaped form there.
shown_escaped() {
  [ "$status" -eq 2 ] && ! LC_ALL=C grep -q "$(printf '[\001-\010\016-\037]')" "$work/err" &&
    [ "$(grep -c . "$work/err")" -eq 2 ] && grep -q -F -- "'$1'" "$work/err"
}

options() {
  levels=$(level_count)
  # ARGS | status | lines on stderr | pattern of the first line
  while IFS='|' read -r args want lines pattern; do
    # A cross build's game runs only through the emulator, which the
    # launcher does not know of: the rows that start it (status 1, the
    # game's own display check) are the desktop build's.
    if [ "$want" = 1 ] && [ "${VORTEX_GAME_FOREIGN:-0}" = 1 ]; then
      echo "$CHECKS_NAME: not run here: vortexroll $args starts the cross build's game"
      continue
    fi
    # The arguments are words without spaces of their own.
    run -- $args
    check "vortexroll $args: status $want, $lines line(s) on stderr" ended "$want" "$lines" "$pattern"
  done <<EOF
--bogus|2|2|unknown option '--bogus'
-h|2|2|unknown option '-h'
level.txt|2|2|unexpected argument 'level.txt'
-- level.txt|2|2|unexpected argument 'level.txt'
--level|2|2|--level needs a number
--level x|2|2|--level takes a whole number, not 'x'
--level -1|2|2|--level takes a whole number, not '-1'
--level 1e3|2|2|--level takes a whole number
--level $levels|2|2|there is no level $levels: the shipped levels are 0 to $((levels - 1))
--level=9999999|2|2|--level takes a whole number
--scale 0|2|2|--scale takes 1 or more, not '0'
--scale=|2|2|--scale takes a whole number, not ''
--scale 2 --level|2|2|--level needs a number
--level 3 --scale 2 extra|2|2|unexpected argument 'extra'
--level 3|1|1|no display: neither X (DISPLAY) nor Wayland (WAYLAND_DISPLAY)
--scale 1 --level=007|1|1|no display
EOF
  # Arguments are printed escaped, as the tools print names: neither a
  # control byte nor an escape that echo would expand reaches the terminal.
  run -- "$(printf 'a\033[31m')"
  check "an argument with an escape byte: printed escaped" shown_escaped 'a\x1B[31m'
  run -- '\033[31m'
  check "an argument with a backslash: printed as it is, escaped" shown_escaped '\\033[31m'
  run -- "$(printf 'b\nc')"
  check "an argument with a line end: printed on one line" shown_escaped 'b\nc'
  run -- --help --level 99
  check "--help: status 0, the usage on stdout, nothing on stderr" \
    sh -c "[ $status -eq 0 ] && grep -q '^Usage: vortexroll \[--level N\] \[--scale N\]' '$work/out' && ! [ -s '$work/err' ]"
  run -- --version
  check "--version: status 0, 'vortexroll VERSION' on stdout" \
    sh -c "[ $status -eq 0 ] && grep -qx 'vortexroll [0-9][0-9.]*' '$work/out' && ! [ -s '$work/err' ]"
  # ./play.sh answers what needs no game before it installs or builds
  # anything: its installer and build tools are stand-ins that note a call.
  stubs="$work/stubs"
  mkdir -p "$stubs"
  for tool in cmake dpkg-query apt-get sudo; do
    printf '#!/bin/sh\necho %s >>"%s/called"\nexit 1\n' "$tool" "$work" >"$stubs/$tool"
    chmod +x "$stubs/$tool"
  done
  play="$(cd "$(dirname "$0")/../.." && pwd)/play.sh"
  # ARGS | status | pattern on stdout or stderr
  while IFS='|' read -r args want pattern; do
    rm -f "$work/called"
    status=0
    PATH="$stubs:$PATH" sh "$play" $args >"$work/out" 2>"$work/err" </dev/null || status=$?
    check "./play.sh $args: status $want at once, nothing installed or built" \
      sh -c "[ $status -eq $want ] && [ ! -e '$work/called' ] && cat '$work/out' '$work/err' | grep -q -- \"$pattern\""
  done <<EOF
--help|0|^Usage: vortexroll
--bogus|2|unknown option '--bogus'
--level x|2|--level takes a whole number
--scale 2 stray|2|unexpected argument 'stray'
EOF
  # What --help and --version print, lost: a failure, never status 0.
  for option in --help --version; do
    for lost in '>/dev/full' '>&-'; do
      status=0
      eval "sh \"\$launcher\" $option $lost 2>\"\$work/err\"" || status=$?
      check "$option $lost: status 1, saying the output was lost" \
        sh -c "[ $status -eq 1 ] && grep -q 'cannot write the standard output' '$work/err'"
    done
  done
  # Classic SDL 1.2 cannot draw on Wayland: only a Wayland display is no
  # display for it (sdl12-compat would take it). Where the system's SDL 1.2
  # is sdl12-compat, --scale 1 has no classic library to keep.
  system_sdl=$(ldd "$game" 2>/dev/null | sed -n 's/^[[:space:]]*libSDL-1\.2\.so\.0 => \(\/[^ ]*\) .*/\1/p')
  if [ -n "$system_sdl" ] && ! grep -q SDL12COMPAT_WINDOW_SCALING "$system_sdl"; then
    run WAYLAND_DISPLAY=wayland-0 -- --scale 1
    check "Wayland alone, --scale 1 (classic SDL): status 1, one line naming X" ended 1 1 "no X display"
  fi
}

# True when process $1 runs the game and SDL has started in it: it catches
# SIGTERM (turning it into its quit) from then on, so a signal sent earlier
# would test nothing but the default action.
game_ready() {
  [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$game_path" ] || return 1
  caught=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null)
  [ -n "$caught" ] || return 1
  # Signals 1 to 16 are the last four hex digits; TERM is 15.
  [ $((0x${caught#"${caught%????}"} & 0x4000)) -ne 0 ]
}

# The pid of the game started by the process $1 (itself, after exec, or
# its child), waiting up to 10 s for it to be ready; empty when there is none.
game_of() {
  i=0
  while [ $i -lt 100 ]; do
    game_ready "$1" && { echo "$1"; return; }
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
      game_ready "$child" && { echo "$child"; return; }
    done
    i=$((i + 1)); sleep 0.1
  done
}

# The folder the game $1 runs in.
folder_of() { readlink "/proc/$1/cwd"; }

# True when process $1 has ended within 5 s.
gone() {
  i=0
  while kill -0 "$1" 2>/dev/null; do
    i=$((i + 1)); [ $i -gt 50 ] && return 1; sleep 0.1
  done
}

# Starts the launcher in the background with ARGS under the dummy driver.
start() {
  env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    sh "$launcher" "$@" >"$work/out" 2>"$work/err" </dev/null &
  pid=$!
}

# Waits for the launcher started by start(); its status in $status.
finished() { status=0; wait "$pid" || status=$?; }

start_checks() {
  game_path=$(readlink -f "$game")
  levels=$(level_count)

  # Without --level the launcher becomes the game in the data folder.
  start
  g=$(game_of "$pid")
  check "no --level, dummy driver and no display: the launcher becomes the game" [ "$g" = "$pid" ]
  check "... started in the data folder" [ "$(folder_of "$pid")" = "$(cd "$data" && pwd -P)" ]
  kill -TERM "$pid"; finished
  check "... SIGTERM ends it with status 0, nothing on stderr" ended 0 0 ""

  # --level N: the game in a private folder of links, shipped level N first.
  n=5
  start --level $n
  g=$(game_of "$pid")
  check "--level $n: the game runs as the launcher's child" [ -n "$g" -a "$g" != "$pid" ]
  folder=$(folder_of "${g:-0}")
  first=$(readlink "$folder/level0.txt")
  check "... in a private folder where level0.txt is shipped level $n" [ "$first" = "$data/level$n.txt" ]
  check "... level$((levels - n - 1)).txt is the last shipped level, level$((levels - n)).txt level 0" \
    [ "$(readlink "$folder/level$((levels - n - 1)).txt")" = "$data/level$((levels - 1)).txt" -a \
      "$(readlink "$folder/level$((levels - n)).txt")" = "$data/level0.txt" ]
  check "... with exactly the $levels levels and the 3 pictures, nothing more" \
    [ "$(ls "$folder" | wc -l)" -eq $((levels + 3)) -a -f "$folder/font.bmp" -a ! -e "$folder/level$levels.txt" ]
  kill -TERM "$pid"; finished
  check "... SIGTERM to the launcher reaches the game, status 0" ended 0 0 ""
  check "... the game has ended and the folder is gone" sh -c "! kill -0 $g 2>/dev/null && [ ! -e '$folder' ]"

  # Ctrl-C reaches the launcher and the game alike; the launcher starts the
  # game with interrupts not ignored, so SDL turns SIGINT into a quit.
  start --level 1
  g=$(game_of "$pid")
  folder=$(folder_of "${g:-0}")
  kill -INT "$g" "$pid"; finished
  check "--level 1: SIGINT to both quits the game, status 0, the folder gone" \
    sh -c "[ $status -eq 0 ] && [ -n '$folder' ] && [ ! -e '$folder' ]"
  # Every signal that ends a shell by default (16 is SIGSTKFLT, 64 the last
  # real-time one, numbers dash knows).
  for signal in HUP USR1 XCPU IO PIPE PWR 16 64; do
    start --level 2
    g=$(game_of "$pid")
    folder=$(folder_of "${g:-0}")
    kill -"$signal" "$pid"; finished
    check "--level 2: SIG$signal to the launcher is passed on: the game gone, the folder gone" \
      sh -c "[ -n '$g' ] && ! kill -0 $g 2>/dev/null && [ -n '$folder' ] && [ ! -e '$folder' ]"
  done
  # SIGKILL cannot be caught: the game still ends with the launcher (its
  # parent-death signal), though the folder stays.
  if command -v setpriv >/dev/null 2>&1; then
    start --level 3
    g=$(game_of "$pid")
    folder=$(folder_of "${g:-0}")
    kill -KILL "$pid"; finished
    check "--level 3: SIGKILL to the launcher, the game ends too" gone "${g:-0}"
    check "... its folder, left behind, names the launcher" \
      sh -c "case '$folder' in */vortexroll-level3-$pid-*) [ -d '$folder' ] ;; *) false ;; esac"
    # The next start removes it; a folder of a launcher still running stays.
    start --level 4
    g=$(game_of "$pid")
    check "--level 4: the next start removes the folder the killed launcher left" [ ! -e "$folder" ]
    check "... and keeps its own" [ -d "$(folder_of "${g:-0}")" ]
    kill -TERM "$pid"; finished
  fi
  finish
}

# --- Under Xvfb ---

# Starts Xvfb at 1920x1080 on a free display.
start_x() {
  for tool in Xvfb xdotool xwininfo import convert; do
    command -v "$tool" >/dev/null 2>&1 || { echo "launcher-window: skipped: $tool is missing"; exit 77; }
  done
  n=70
  while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  export DISPLAY=":$n"
  Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null' EXIT
  i=0
  until xdotool getmouselocation >/dev/null 2>&1; do
    i=$((i + 1)); [ $i -gt 50 ] && { echo "Xvfb did not start"; exit 1; }; sleep 0.1
  done
}

# Starts COMMAND... on the X display and waits for its window: $window,
# $pid; its standard error in $work/err.
open_window() {
  "$@" 2>"$work/err" </dev/null &
  pid=$!
  window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Vortex Roll$' | head -n 1)
}

# Ends the program open_window started.
close_window() { kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }

window_size() { xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }

# The pixels of the game's title line (the top 18 rows of the window at
# scale 1) where the text's drop shadow shows, as "x,y" lines. The shadow
# darkens the screen by the font's ink, whose red is full, so its red is
# 0 whatever the tunnel behind it, which is never that dark in red there:
# the text's shape without the tunnel that turns behind it.
title_pixels() {
  import -window "$window" -crop 320x18+0+4 +repage -depth 8 "$1.png" 2>/dev/null || return 1
  convert "$1.png" -depth 8 txt:- |
    sed -n 's/^\([0-9]*,[0-9]*\): *(\([0-9]*\),.*/\1 \2/p' |
    awk '$2 <= 2 { print $1 }' | sort >"$1.txt"
}

# The number of pixels in one of the two sets $1 and $2 and not the other.
differ() { comm -3 "$1" "$2" | wc -l; }

window_checks() {
  # A real window on the X server: a video driver chosen in the caller's
  # environment (dummy, for headless runs) would open none.
  unset SDL_VIDEODRIVER
  start_x
  uses_compat=no
  lib=$(ldd "$game" | sed -n 's/^[[:space:]]*libSDL-1\.2\.so\.0 => \(\/[^ ]*\) .*/\1/p')
  if grep -q SDL12COMPAT_WINDOW_SCALING "$lib" 2>/dev/null ||
     grep -q SDL12COMPAT_WINDOW_SCALING "$(dirname "$lib")/sdl12-compat/libSDL-1.2.so.0" 2>/dev/null; then
    uses_compat=yes
  fi
  echo "launcher-window: sdl12-compat can be had: $uses_compat"
  # ARGS | window with sdl12-compat | without
  while IFS='|' read -r args with without; do
    want=$with
    [ $uses_compat = yes ] || want=$without
    open_window sh "$launcher" $args
    size=$(window_size)
    echo "launcher-window: vortexroll $args on 1920x1080: window $size"
    check "vortexroll $args on a 1920x1080 screen: a $want window" [ "$size" = "$want" ]
    close_window
  done <<EOF
|1280x960|320x240
--scale 2|640x480|320x240
--scale 3|960x720|320x240
--scale 1|320x240|320x240
EOF

  # The title line names the level: --level 12 shows what the game shows
  # when level 12's file is its level 0 (copies, made here), and not level 0's.
  ref="$work/level12-by-hand"
  rm -rf "$ref"; mkdir -p "$ref"
  cp "$data/level12.txt" "$ref/level0.txt"
  cp "$data/texture17.bmp" "$data/tiles2.bmp" "$data/font.bmp" "$ref/"
  open_window sh -c "cd '$ref' && SDL_VIDEODRIVER=x11 exec '$game'"
  sleep 2; title_pixels "$work/title-reference"; close_window
  open_window sh "$launcher" --level 12 --scale 1
  sleep 2; title_pixels "$work/title-level12"; close_window
  open_window sh "$launcher" --scale 1
  sleep 2; title_pixels "$work/title-level0"; close_window
  text=$(wc -l <"$work/title-reference.txt")
  near=$(differ "$work/title-reference.txt" "$work/title-level12.txt")
  far=$(differ "$work/title-reference.txt" "$work/title-level0.txt")
  echo "launcher-window: title line's shadow $text pixels; --level 12 differs by $near, level 0 by $far"
  # A stray dark pixel of the tunnel may differ; another level's name
  # moves about all of them.
  check "--level 12's title line is level 12's (within 10% of its $text shadow pixels; level 0's is not)" \
    [ "$text" -gt 20 -a "$near" -le $((text / 10)) -a "$far" -gt $((text / 2)) ]
  rm -rf "$ref"
  finish
}

case $step in
  options) options; finish ;;
  start) start_checks ;;
  window) window_checks ;;
  *) echo "usage: launcher-test.sh options|start|window LAUNCHER GAME DATA_DIR WORK_DIR" >&2; exit 2 ;;
esac
