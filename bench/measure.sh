#!/bin/sh
# Prints the four performance figures of the game in one go (bench/README.md
# says what each one counts and why):
#   1. start-up: instructions from process start through the first presented
#      frame, the game against a bare SDL program, under callgrind;
#   2. frame: instructions per frame in play, averaged over 100 frames;
#   3. side by side: Google Benchmark of the shipped tunnel drawing and table
#      build against their plain per-channel / per-entry forms;
#   4. memory: peak resident memory of a headless 10,000-frame soak;
#   5. cache misses: instructions and data-cache misses a frame under the
#      handheld's cache shape (bench/cache-misses.sh).
# Builds what it needs in a Release build folder: $BUILD_DIR, or build-measure
# beside the sources. Needs valgrind; /usr/bin/time (package "time") for 4.
# BASE=REV counts start-up, the frame and the cache misses of revision REV
# as well, side by side (its build goes in build-base-REV).
set -e
cd "$(dirname "$0")/.."
SRC=$(pwd)
BUILD=${BUILD_DIR:-$SRC/build-measure}
FRAMES=${FRAMES:-100}
LEVEL=${LEVEL:-0}
SOAK_FRAMES=${SOAK_FRAMES:-10000}

cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVORTEX_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" -j2 --target vortexroll bare_sdl first_frame_exit vortexroll_frame_cost \
  vortexroll_soak game_bench >/dev/null

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

# Instructions callgrind collected in a run, from its summary line.
collected() {
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$1" | tail -n 1
}

# The earlier revision's build, when BASE names one.
BASE_BUILD=
if [ -n "${BASE:-}" ]; then
  . "$SRC/bench/base-build.sh"
  BASE_SRC=$(base_source "$BASE")
  BASE_BUILD=$(dirname "$BASE_SRC")/build
  cmake -S "$BASE_SRC" -B "$BASE_BUILD" -DCMAKE_BUILD_TYPE=Release -DVORTEX_SANITIZE=OFF >/dev/null
  cmake --build "$BASE_BUILD" -j2 --target vortexroll bare_sdl first_frame_exit vortexroll_frame_cost >/dev/null
fi

# start_up B NAME: the game of build B from process start through its first
# presented frame, less the bare program; the preloaded library ends each
# process right after its first SDL_UpdateRect.
start_up() {
  (cd "$SRC/data" && LD_PRELOAD="$1/bench/libfirst_frame_exit.so" \
    valgrind --tool=callgrind --callgrind-out-file="$OUT/$2-bare.cg" "$1/bench/bare_sdl" 2>"$OUT/$2-bare.log")
  (cd "$SRC/data" && LD_PRELOAD="$1/bench/libfirst_frame_exit.so" \
    valgrind --tool=callgrind --callgrind-out-file="$OUT/$2-game.cg" "$1/vortexroll" 2>"$OUT/$2-game.log")
  BARE=$(collected "$OUT/$2-bare.log")
  GAME=$(collected "$OUT/$2-game.log")
  echo "$2: bare SDL program $BARE, game to its first frame $GAME," \
       "start-up above the bare program: $((GAME - BARE)) instructions"
}

echo "== 1. Start-up (callgrind, process start through the first presented frame)"
[ -z "$BASE_BUILD" ] || start_up "$BASE_BUILD" "$BASE"
start_up "$BUILD" now
echo "(goal: at most 3000000 above the bare program)"

echo
echo "== 2. Frame (callgrind, $FRAMES frames in play on level $LEVEL)"
if [ -n "$BASE_BUILD" ]; then
  valgrind --tool=callgrind --callgrind-out-file="$OUT/frame-base.cg" --collect-atstart=no \
    --toggle-collect=measured_frames "$BASE_BUILD/bench/vortexroll_frame_cost" "$SRC/data" "$LEVEL" "$FRAMES" \
    2>"$OUT/frame-base.log"
  echo "$BASE: instructions per frame: $(($(collected "$OUT/frame-base.log") / FRAMES))"
fi
valgrind --tool=callgrind --callgrind-out-file="$OUT/frame.cg" --collect-atstart=no \
  --toggle-collect=measured_frames "$BUILD/bench/vortexroll_frame_cost" "$SRC/data" "$LEVEL" "$FRAMES" \
  2>"$OUT/frame.log"
FRAME_TOTAL=$(collected "$OUT/frame.log")
echo "instructions per frame: $((FRAME_TOTAL / FRAMES)) (target: at most 800000)"

echo
echo "== 2b. Frame on maps of coins (callgrind, $FRAMES frames in play)"
# Every cell a coin but the start in the middle and an exit three cells to
# its right, at 2000 x 2000 and at 20 x 20: a step and a frame must cost the
# same on both, so that no map falls behind however many coins it holds.
for n in 2000 20; do
  mkdir "$OUT/coins$n"
  for picture in texture17.bmp tiles2.bmp font.bmp; do ln -s "$SRC/data/$picture" "$OUT/coins$n/$picture"; done
  awk -v n="$n" 'BEGIN {
    row = ""; half = n / 2
    for (c = 0; c < n; c++) row = row "o"
    for (r = 0; r < n; r++)
      print (r == half ? substr(row, 1, half) "S" substr(row, 1, 2) "E" substr(row, 1, n - half - 4) : row)
    print "@60@coins@"
  }' >"$OUT/coins$n/level0.txt"
  valgrind --tool=callgrind --callgrind-out-file="$OUT/coins$n.cg" --collect-atstart=no \
    --toggle-collect=measured_frames "$BUILD/bench/vortexroll_frame_cost" "$OUT/coins$n" 0 "$FRAMES" \
    2>"$OUT/coins$n.log"
  COINS_TOTAL=$(collected "$OUT/coins$n.log")
  echo "$n x $n: instructions per frame: $((COINS_TOTAL / FRAMES))"
  if [ -n "$BASE_BUILD" ]; then
    valgrind --tool=callgrind --callgrind-out-file="$OUT/coins$n-base.cg" --collect-atstart=no \
      --toggle-collect=measured_frames "$BASE_BUILD/bench/vortexroll_frame_cost" "$OUT/coins$n" 0 "$FRAMES" \
      2>"$OUT/coins$n-base.log"
    echo "$n x $n, $BASE: instructions per frame: $(($(collected "$OUT/coins$n-base.log") / FRAMES))"
  fi
done
echo "(level $LEVEL above: $((FRAME_TOTAL / FRAMES)); it shows fewer coins)"

echo
echo "== 3. Side by side (Google Benchmark, shipped against plain, one run)"
"$BUILD/bench/game_bench" --benchmark_filter='BM_draw_tunnel|BM_build_tunnel_tables' \
  --benchmark_format=csv 2>/dev/null >"$OUT/bench.csv"
awk -F, '
  /^"BM_/ { gsub(/"/, "", $1); t[$1] = $4; u[$1] = $5; printf "%-32s %12.3f %s\n", $1, $4, $5 }
  END {
    if (t["BM_draw_tunnel/shipped"] > 0)
      printf "draw_tunnel: shipped %.2f times as fast as the plain formula (target: at least 1.6)\n",
             t["BM_draw_tunnel/plain"] / t["BM_draw_tunnel/shipped"]
    if (t["BM_build_tunnel_tables/shipped"] > 0)
      printf "build_tunnel_tables: shipped %.1f times as fast as the plain build\n",
             t["BM_build_tunnel_tables/plain"] / t["BM_build_tunnel_tables/shipped"]
  }' "$OUT/bench.csv"

echo
echo "== 4. Memory (headless soak of $SOAK_FRAMES frames across every level)"
if [ -x /usr/bin/time ]; then
  /usr/bin/time -v "$BUILD/tools/soak/vortexroll_soak" "$SRC/data" "$SOAK_FRAMES" 1 >"$OUT/soak.out" 2>"$OUT/soak.time"
  cat "$OUT/soak.out"
  sed -n 's/.*Maximum resident set size (kbytes): \([0-9]*\).*/peak resident memory: \1 KiB/p' "$OUT/soak.time"
else
  "$BUILD/tools/soak/vortexroll_soak" "$SRC/data" "$SOAK_FRAMES" 1
  echo "peak resident memory: /usr/bin/time is missing (apt-get install time)"
fi

echo
echo "== 5. Cache misses a frame (cachegrind, the handheld's cache shape)"
BUILD_DIR=$BUILD BASE=${BASE:-} bench/cache-misses.sh ${CACHE_SPOTS:-24 0 tunnel}
