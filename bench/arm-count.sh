#!/usr/bin/env bash
# Counts the ARM instructions the handheld pays, on the 32-bit ARM soft-float
# build (Debian armel) under qemu-arm emulating an ARM926 (bench/README.md
# says what each figure counts and why):
#   1. start-up: process start through the first presented frame, the game
#      against the bare SDL program, both with bench/first_frame_exit.c;
#   2. frame: instructions per frame in play inside measured_frames of
#      bench/frame_cost.cpp, the ball at rest at the busiest spot, for every
#      shipped level (all in one run), and the worst of them; then a frame of
#      a five-cell level that shows almost nothing but the tunnel;
#   3. where they go: the functions of start-up and of the worst level's
#      frame, shared-library code put down to the library, the function the
#      game called in it and the game's function that called.
# Every executed translation block is logged by qemu (-d in_asm,exec,nochain)
# and its instructions summed by bench/arm_count.py; the log goes through a
# pipe, never to disk.
#
# Usage: bench/arm-count.sh [LEVEL...]      (default: every data/levelN.txt)
# Environment: BUILD_DIR (default build/arm-count), FRAMES (default 10),
# TOP (lines of each breakdown, default 25), VORTEX_ARM_SYSROOT (an existing
# armel system folder; default the one tools/cross/arm-test.sh caches).
set -eu
set -o pipefail
cd "$(dirname "$0")/.."
SRC=$(pwd)
BUILD=${BUILD_DIR:-$SRC/build/arm-count}
FRAMES=${FRAMES:-10}
TOP=${TOP:-25}
TRIPLET=arm-linux-gnueabi

SYSROOT=${VORTEX_ARM_SYSROOT:-$(tools/cross/arm-test.sh --print-sysroot)}
QEMU=$(command -v qemu-arm-static || command -v qemu-arm)

# A Release build without tests, linked as fixed-address (non-PIE) programs
# so that the symbol tables name the code the log shows.
mkdir -p "$BUILD"
cmake -S "$SRC" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$SRC/tools/cross/$TRIPLET.cmake" \
  -DVORTEX_ARM_SYSROOT="$SYSROOT" -DCMAKE_BUILD_TYPE=Release \
  -DVORTEX_SANITIZE=OFF -DVORTEX_TESTS=OFF -DVORTEX_BENCH=ON \
  -DCMAKE_C_FLAGS="-fno-pie" -DCMAKE_CXX_FLAGS="-fno-pie -Wno-psabi" \
  -DCMAKE_EXE_LINKER_FLAGS="-no-pie" >"$BUILD/configure.log" 2>&1 \
  || { cat "$BUILD/configure.log" >&2; exit 1; }
nice -n 10 cmake --build "$BUILD" -j2 --target vortexroll bare_sdl first_frame_exit vortexroll_frame_cost \
  >"$BUILD/build.log" 2>&1 || { tail -n 30 "$BUILD/build.log" >&2; exit 1; }

OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

# count NAME PROGRAM [--window FUNC] -- ARGS...: runs PROGRAM in data/ under
# qemu with the log piped into the counter; prints the total of each counted
# stretch, keeps the breakdowns in $OUT/NAME.json and the output in NAME.out.
count() {
  local name=$1 program=$2
  shift 2
  local opts=()
  while [ "$1" != "--" ]; do opts+=("$1"); shift; done
  shift
  mkfifo "$OUT/$name.fifo"
  python3 "$SRC/bench/arm_count.py" "$OUT/$name.fifo" --program "$program" --sysroot "$SYSROOT" \
    --nm $TRIPLET-nm --readelf $TRIPLET-readelf --json "$OUT/$name.json" "${opts[@]}" >"$OUT/$name.total" &
  local counter=$!
  (cd "$SRC/data" && nice -n 10 "$QEMU" -cpu arm926 -L "$SYSROOT" -d in_asm,exec,nochain,strace \
     -D "$OUT/$name.fifo" "${QEMU_ENV[@]}" "$program" "$@" >"$OUT/$name.out" 2>&1) || true
  wait "$counter"
  cat "$OUT/$name.total"
}

# The breakdown of counted stretch INDEX of run NAME: the TOP biggest lines,
# in instructions per PER (1 for start-up, the frame count for frames).
breakdown() {
  python3 - "$OUT/$1.json" "$2" "$3" "$TOP" <<'EOF'
import json, sys
d = json.load(open(sys.argv[1]))[int(sys.argv[2])]
per, top = int(sys.argv[3]), int(sys.argv[4])
rows = sorted(d["where"].items(), key=lambda kv: -kv[1])
for key, n in rows[:top]:
    print("%12d  %5.1f%%  %s" % (n // per, 100.0 * n / d["total"], key))
rest = sum(n for _, n in rows[top:])
print("%12d  %5.1f%%  (%d more lines)" % (rest // per, 100.0 * rest / max(d["total"], 1), max(len(rows) - top, 0)))
EOF
}

echo "== 1. Start-up on ARM (process start through the first presented frame)"
QEMU_ENV=(-E "LD_PRELOAD=$BUILD/bench/libfirst_frame_exit.so")
BARE=$(count bare "$BUILD/bench/bare_sdl" --)
GAME=$(count game "$BUILD/vortexroll" --)
echo "bare SDL program: $BARE instructions"
echo "game, level 0:    $GAME instructions"
echo "start-up above the bare program: $((GAME - BARE)) instructions (target: at most 10000000)"

echo
echo "== 2. Frame on ARM ($FRAMES frames in play at the busiest spot of each level)"
QEMU_ENV=()
if [ $# -gt 0 ]; then
  LEVELS="$*"
else
  LEVELS=$(ls data | sed -n 's/^level\([0-9]*\)\.txt$/\1/p' | sort -n | tr '\n' ' ')
fi
# All levels in one run of the frame driver, one counted stretch each, so
# that start-up is run (and logged) once.
count frames "$BUILD/bench/vortexroll_frame_cost" --window measured_frames -- \
  "$SRC/data" "$(echo $LEVELS | tr ' ' ',')" "$FRAMES" >"$OUT/frames.totals"
WORST=-1
WORST_INDEX=0
WORST_LEVEL=
i=0
for level in $LEVELS; do
  total=$(sed -n "$((i + 1))p" "$OUT/frames.totals")
  [ -n "$total" ] || { echo "level $level was not measured:" >&2; cat "$OUT/frames.out" >&2; exit 1; }
  per=$((total / FRAMES))
  printf 'level %2d: %8d instructions per frame   (%s)\n' "$level" "$per" \
    "$(sed -n "s/^level $level //p" "$OUT/frames.out" | head -n 1)"
  if [ "$per" -gt "$WORST" ]; then
    WORST=$per
    WORST_INDEX=$i
    WORST_LEVEL=$level
  fi
  i=$((i + 1))
done
echo "worst: level $WORST_LEVEL, $WORST instructions per frame (target: at most 1200000)"

echo
echo "== 2b. Frame on ARM showing almost only the tunnel ($FRAMES frames in play)"
# A level of five cells in one row: the floor hides almost nothing, so the
# tunnel is drawn over nearly the whole screen, the most a frame can draw.
mkdir "$OUT/sparse"
for picture in texture17.bmp tiles2.bmp font.bmp; do ln -s "$SRC/data/$picture" "$OUT/sparse/$picture"; done
printf 'S___E\n@60@Sparse@\n' >"$OUT/sparse/level0.txt"
SPARSE=$(count sparse "$BUILD/bench/vortexroll_frame_cost" --window measured_frames -- "$OUT/sparse" 0 "$FRAMES")
echo "tunnel only: $((SPARSE / FRAMES)) instructions per frame (target: at most 1200000)"
echo
echo "== 3a. Where start-up goes above the bare program: the game's start-up, by function"
breakdown game 0 1
echo
echo "== 3b. Where a frame goes on level $WORST_LEVEL, per frame, by function"
breakdown frames "$WORST_INDEX" "$FRAMES"
