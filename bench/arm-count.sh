#!/usr/bin/env bash
# Counts the ARM instructions the handheld pays, on two builds side by side
# (bench/README.md says what each figure counts and why):
#   armel  the 32-bit ARM soft-float build against Debian armel's shared C
#          library and SDL, under qemu-arm emulating an ARM926 (ARMv5TE);
#   v4t    the handheld's own static ARMv4T build (musl and SDL compiled
#          for the ARM920T by the toolchain of tools/handheld/build.sh),
#          under qemu-arm emulating a TI925T (ARMv4T, the ARM9 class); qemu
#          takes the old system-call convention as Linux 2.4 does, so the
#          program runs as on the handheld's stock system, making only 2.4's
#          calls;
#   v4t-eabi  the same program told to take the EABI convention
#          (VORTEX_ARM_SYSCALLS=new), as on kernels without the old one.
# For each build:
#   1. start-up: process start through the first presented frame, the game
#      against the bare SDL program: armel with bench/first_frame_exit.c
#      preloaded to end the process there, v4t (static: nothing can be
#      preloaded) counted up to the return of the first SDL_UpdateRect;
#   2. frame: instructions per frame in play inside measured_frames of
#      bench/frame_cost.cpp, the ball at rest at the busiest spot, for every
#      shipped level (all in one run), and the worst of them; then a frame of
#      a five-cell level that shows almost nothing but the tunnel;
#   3. where they go: the functions of start-up and of the worst level's
#      frame, shared-library code put down to the library, the function the
#      game called in it and the game's function that called;
#   4. the update to a 16-bit framebuffer: the game's conversion of a whole
#      320x240 32-bit screen to RGB565, which it makes on every update
#      where the display has 16 bits, as the handheld's has, and SDL's own
#      (bench/update_cost.c), which SDL would make for a 32-bit screen.
# Then one table of every build's figures.
# Every executed translation block is logged by qemu (-d in_asm,exec,nochain)
# and its instructions summed by bench/arm_count.py; the log goes through a
# pipe, never to disk.
#
# Usage: bench/arm-count.sh [LEVEL...]      (default: every data/levelN.txt)
# Environment: BUILD_DIR (default build/arm-count; the v4t build goes in
# BUILD_DIR-v4t), FRAMES (default 10), TOP (lines of each breakdown, default
# 25), VORTEX_ARM_SYSROOT (an existing armel system folder; default the one
# tools/cross/arm-test.sh caches), ARM_COUNT_BUILDS (default
# "armel v4t v4t-eabi").
# The v4t build takes its toolchain and libraries from
# tools/handheld/toolchain.sh, which makes them when missing.
set -eu
set -o pipefail
cd "$(dirname "$0")/.."
SRC=$(pwd)
BUILD_BASE=${BUILD_DIR:-$SRC/build/arm-count}
FRAMES=${FRAMES:-10}
TOP=${TOP:-25}
BUILDS=${ARM_COUNT_BUILDS:-armel v4t v4t-eabi}
NM=arm-linux-gnueabi-nm
READELF=arm-linux-gnueabi-readelf
QEMU=$(command -v qemu-arm-static || command -v qemu-arm)

OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

if [ $# -gt 0 ]; then
  LEVELS="$*"
else
  LEVELS=$(ls data | sed -n 's/^level\([0-9]*\)\.txt$/\1/p' | sort -n | tr '\n' ' ')
fi

# configure_armel / configure_v4t / configure_v4t-eabi: set BUILD, CPU,
# QEMU_ROOT (the folder for qemu -L), START_TARGETS, RUN_ENV (qemu's -E
# options for every run) and configure a Release build without tests,
# linked as fixed-address (non-PIE) programs so that the symbol tables name
# the code the log shows.
configure_armel() {
  BUILD=$BUILD_BASE
  CPU=arm926
  QEMU_ROOT=${VORTEX_ARM_SYSROOT:-$(tools/cross/arm-test.sh --print-sysroot)}
  START_TARGETS="first_frame_exit"
  RUN_ENV=()
  mkdir -p "$BUILD"
  cmake -S "$SRC" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$SRC/tools/cross/arm-linux-gnueabi.cmake" \
    -DVORTEX_ARM_SYSROOT="$QEMU_ROOT" -DCMAKE_BUILD_TYPE=Release \
    -DVORTEX_SANITIZE=OFF -DVORTEX_TESTS=OFF -DVORTEX_BENCH=ON \
    -DCMAKE_C_FLAGS="-fno-pie" -DCMAKE_CXX_FLAGS="-fno-pie -Wno-psabi" \
    -DCMAKE_EXE_LINKER_FLAGS="-no-pie" >"$BUILD/configure.log" 2>&1 \
    || { cat "$BUILD/configure.log" >&2; exit 1; }
}

configure_v4t() {
  BUILD=$BUILD_BASE-v4t
  CPU=ti925t
  QEMU_ROOT=/
  START_TARGETS=""
  RUN_ENV=()
  # shellcheck source=../tools/handheld/toolchain.sh
  source "$SRC/tools/handheld/toolchain.sh"
  handheld_setup armv4t || { echo "arm-count: no ARMv4T toolchain: $HH_WHY" >&2; exit 1; }
  hh_fresh_build_dir "$BUILD" armv4t
  mkdir -p "$BUILD"
  cmake -S "$SRC" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$SRC/tools/handheld/zig.cmake" \
    -DVORTEX_HANDHELD_TARGET=armv4t -DVORTEX_HANDHELD_BIN="$HH_BIN" -DVORTEX_HANDHELD_PREFIX="$HH_PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DVORTEX_SANITIZE=OFF -DVORTEX_TESTS=OFF -DVORTEX_BENCH=ON \
    >"$BUILD/configure.log" 2>&1 || { cat "$BUILD/configure.log" >&2; exit 1; }
}

configure_v4t-eabi() {
  configure_v4t
  RUN_ENV=(-E VORTEX_ARM_SYSCALLS=new)
}

# count NAME PROGRAM [COUNTER OPTIONS] -- ARGS...: runs PROGRAM in data/
# under qemu with the log piped into the counter; prints the total of each
# counted stretch, keeps the breakdowns in $OUT/NAME.json and the output in
# NAME.out.
count() {
  local name=$1 program=$2
  shift 2
  local opts=()
  while [ "$1" != "--" ]; do opts+=("$1"); shift; done
  shift
  mkfifo "$OUT/$name.fifo"
  python3 "$SRC/bench/arm_count.py" "$OUT/$name.fifo" --program "$program" --sysroot "$QEMU_ROOT" \
    --nm $NM --readelf $READELF --json "$OUT/$name.json" "${opts[@]}" >"$OUT/$name.total" &
  local counter=$!
  (cd "$SRC/data" && nice -n 10 "$QEMU" -cpu $CPU -L "$QEMU_ROOT" -d in_asm,exec,nochain,strace \
     -D "$OUT/$name.fifo" "${RUN_ENV[@]}" "${QEMU_ENV[@]}" "$program" "$@" >"$OUT/$name.out" 2>&1) || true
  wait "$counter"
  cat "$OUT/$name.total"
}

# The breakdown of counted stretch INDEX of run NAME: the TOP biggest lines,
# in instructions per PER (1 for start-up, the frame count for frames).
breakdown() {
  python3 - "$OUT/$1.json" "$2" "$3" "$TOP" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))[int(sys.argv[2])]
per, top = int(sys.argv[3]), int(sys.argv[4])
rows = sorted(d["where"].items(), key=lambda kv: -kv[1])
for key, n in rows[:top]:
    print("%12d  %5.1f%%  %s" % (n // per, 100.0 * n / d["total"], key))
rest = sum(n for _, n in rows[top:])
print("%12d  %5.1f%%  (%d more lines)" % (rest // per, 100.0 * rest / max(d["total"], 1), max(len(rows) - top, 0)))
PY
}

# measure B: sections 1 to 4 for build B (armel, v4t or v4t-eabi); the
# figures go to $OUT/B.figures for the closing table.
measure() {
  local b=$1
  "configure_$b"
  nice -n 10 cmake --build "$BUILD" -j2 --target vortexroll bare_sdl vortexroll_frame_cost update_cost $START_TARGETS \
    >"$BUILD/build.log" 2>&1 || { tail -n 30 "$BUILD/build.log" >&2; exit 1; }

  echo "=== $b${RUN_ENV[1]:+ (${RUN_ENV[1]})}: $("$READELF" -A "$BUILD/vortexroll" | sed -n 's/^ *Tag_CPU_name: *//p' | tr -d '"')" \
       "$("$READELF" -A "$BUILD/vortexroll" | sed -n 's/^ *Tag_CPU_arch: *//p'), qemu -cpu $CPU"
  echo "== 1. Start-up on ARM (process start through the first presented frame)"
  local bare game start_opts=()
  if [ -n "$START_TARGETS" ]; then
    QEMU_ENV=(-E "LD_PRELOAD=$BUILD/bench/libfirst_frame_exit.so")
  else
    QEMU_ENV=()
    start_opts=(--until SDL_UpdateRect)
  fi
  bare=$(count "$b-bare" "$BUILD/bench/bare_sdl" "${start_opts[@]}" --)
  game=$(count "$b-game" "$BUILD/vortexroll" "${start_opts[@]}" --)
  echo "bare SDL program: $bare instructions"
  echo "game, level 0:    $game instructions"
  echo "start-up above the bare program: $((game - bare)) instructions (target: at most 10000000)"

  echo
  echo "== 2. Frame on ARM ($FRAMES frames in play at the busiest spot of each level)"
  QEMU_ENV=()
  # All levels in one run of the frame driver, one counted stretch each, so
  # that start-up is run (and logged) once.
  count "$b-frames" "$BUILD/bench/vortexroll_frame_cost" --window measured_frames -- \
    "$SRC/data" "$(echo $LEVELS | tr ' ' ',')" "$FRAMES" >"$OUT/$b-frames.totals"
  local worst=-1 worst_index=0 worst_level= i=0 total per level
  for level in $LEVELS; do
    total=$(sed -n "$((i + 1))p" "$OUT/$b-frames.totals")
    [ -n "$total" ] || { echo "level $level was not measured:" >&2; cat "$OUT/$b-frames.out" >&2; exit 1; }
    per=$((total / FRAMES))
    echo "$level $per" >>"$OUT/$b.levels"
    printf 'level %2d: %8d instructions per frame   (%s)\n' "$level" "$per" \
      "$(sed -n "s/^level $level //p" "$OUT/$b-frames.out" | head -n 1)"
    if [ "$per" -gt "$worst" ]; then
      worst=$per
      worst_index=$i
      worst_level=$level
    fi
    i=$((i + 1))
  done
  echo "worst: level $worst_level, $worst instructions per frame (target: at most 1200000)"

  echo
  echo "== 2b. Frame on ARM showing almost only the tunnel ($FRAMES frames in play)"
  # A level of five cells in one row: the floor hides almost nothing, so the
  # tunnel is drawn over nearly the whole screen, the most a frame can draw.
  mkdir -p "$OUT/sparse"
  for picture in texture17.bmp tiles2.bmp font.bmp; do ln -sf "$SRC/data/$picture" "$OUT/sparse/$picture"; done
  printf 'S___E\n@60@Sparse@\n' >"$OUT/sparse/level0.txt"
  local sparse
  sparse=$(count "$b-sparse" "$BUILD/bench/vortexroll_frame_cost" --window measured_frames -- "$OUT/sparse" 0 "$FRAMES")
  echo "tunnel only: $((sparse / FRAMES)) instructions per frame (target: at most 1200000)"
  echo
  echo "== 3a. Where start-up goes above the bare program: the game's start-up, by function"
  breakdown "$b-game" 0 1
  echo
  echo "== 3b. Where a frame goes on level $worst_level, per frame, by function"
  breakdown "$b-frames" "$worst_index" "$FRAMES"
  echo
  echo "== 4. The update to a 16-bit framebuffer: a 320x240 32-bit screen converted to RGB565"
  local update sdl_update
  sdl_update=$(count "$b-sdl-update" "$BUILD/bench/update_cost" --window measured_updates -- "$FRAMES")
  sdl_update=$((sdl_update / FRAMES))
  update=$(count "$b-update" "$BUILD/bench/update_cost" --window measured_game_updates -- "$FRAMES")
  update=$((update / FRAMES))
  grep -q "the same" "$OUT/$b-update.out" || { echo "the game's conversion differs from SDL's:" >&2; cat "$OUT/$b-update.out" >&2; exit 1; }
  echo "SDL's own (a game asking for a 32-bit screen): $sdl_update instructions an update"
  echo "the game's own (the game opens a 16-bit display at its depth): $update instructions an update"
  echo "the worst level's frame and its update: $((worst + update))"
  echo
  printf '%s %s %s %s %s %s %s %s\n' "$((game - bare))" "$bare" "$game" "$worst" "$worst_level" \
    "$((sparse / FRAMES))" "$update" "$sdl_update" >"$OUT/$b.figures"
}

for b in $BUILDS; do
  measure "$b"
done

echo "=== Every build (instructions; targets: a frame at most 1200000, start-up above bare at most 10000000)"
python3 - "$OUT" $BUILDS <<'PY'
import os, sys
out, builds = sys.argv[1], sys.argv[2:]
figs = {b: open(os.path.join(out, b + ".figures")).read().split() for b in builds}
levels = {b: [l.split() for l in open(os.path.join(out, b + ".levels"))] for b in builds}
print("%-36s" % "figure" + "".join("%14s" % b for b in builds))
rows = [("start-up above the bare program", 0), ("  bare SDL program", 1), ("  game to its first frame", 2),
        ("worst level's play frame", 3), ("frame showing only the tunnel", 5),
        ("update to a 16-bit framebuffer", 6), ("  SDL's own, for a 32-bit screen", 7)]
for name, i in rows:
    print("%-36s" % name + "".join("%14s" % figs[b][i] for b in builds))
print("%-36s" % "  worst level" + "".join("%14s" % figs[b][4] for b in builds))
print("%-36s" % "worst level's frame + update" + "".join("%14d" % (int(figs[b][3]) + int(figs[b][6])) for b in builds))
for j, (level, _) in enumerate(levels[builds[0]]):
    print("%-36s" % ("level %s play frame" % level) + "".join("%14s" % levels[b][j][1] for b in builds))
PY
