#!/bin/bash
# Data-cache misses a frame in play, under the handheld's cache shape: 16 KB,
# 64-way, 32-byte lines, for instructions, data and the last level alike
# (bench/README.md, section 6). For each spot, valgrind's cachegrind runs the
# frame driver (bench/frame_cost.cpp) for LONG and for SHORT frames in play;
# the difference of the two runs, divided by LONG - SHORT, is one frame
# without start-up and lead-in. Prints instructions, data-read misses and
# data-write misses a frame. The ARM920T allocates lines on reads only, so
# its own write misses are the write buffer's business: the read misses are
# the figure (cachegrind allocates on writes as well, which can only raise
# the read misses it reports).
#
# Usage: bench/cache-misses.sh [SPOT...]
#   SPOT: a shipped level's number, or "tunnel" (a five-cell level that shows
#   almost nothing but the tunnel); default "24 0 tunnel".
# Environment: BUILD_DIR (default build-measure beside the sources), BASE (a
#   git revision measured side by side with the working tree, built in
#   build-base-REV), SHORT and LONG (default 200 and 300), FIGURES (a file
#   that receives one line "build spot instructions read-misses write-misses"
#   a spot, for bench/arm-count.sh's model).
set -e
cd "$(dirname "$0")/.."
SRC=$(pwd)
BUILD=${BUILD_DIR:-$SRC/build-measure}
SHORT=${SHORT:-200}
LONG=${LONG:-300}
SPOTS=${*:-24 0 tunnel}
CACHE="--I1=16384,64,32 --D1=16384,64,32 --LL=16384,64,32"

OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

# build_driver SOURCES BUILD: a Release build of the frame driver.
build_driver() {
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DVORTEX_SANITIZE=OFF >"$OUT/configure.log" 2>&1 \
    || { cat "$OUT/configure.log" >&2; exit 1; }
  nice cmake --build "$2" -j2 --target vortexroll_frame_cost >"$OUT/build.log" 2>&1 \
    || { tail -n 30 "$OUT/build.log" >&2; exit 1; }
}

# The five-cell level of "tunnel", beside the shipped pictures.
mkdir "$OUT/tunnel"
for picture in texture17.bmp tiles2.bmp font.bmp; do ln -s "$SRC/data/$picture" "$OUT/tunnel/$picture"; done
printf 'S___E\n@60@Sparse@\n' >"$OUT/tunnel/level0.txt"

# totals DRIVER SPOT FRAMES: "Ir D1mr D1mw" of one run.
totals() {
  local data=$SRC/data level=$2
  if [ "$2" = tunnel ]; then data=$OUT/tunnel; level=0; fi
  valgrind --tool=cachegrind $CACHE --cache-sim=yes --cachegrind-out-file="$OUT/cg.out" \
    "$1" "$data" "$level" "$3" >"$OUT/cg.log" 2>&1 || { cat "$OUT/cg.log" >&2; exit 1; }
  # The events line names the columns of the summary line.
  awk '/^events:/ { for (i = 2; i <= NF; i++) col[$i] = i - 1 }
       /^summary:/ { print $(col["Ir"] + 1), $(col["D1mr"] + 1), $(col["D1mw"] + 1) }' "$OUT/cg.out"
}

# per_frame NAME DRIVER: one line a spot, "NAME SPOT Ir D1mr D1mw" a frame.
per_frame() {
  local name=$1 driver=$2
  for spot in $SPOTS; do
    set -- $(totals "$driver" "$spot" "$SHORT") $(totals "$driver" "$spot" "$LONG")
    [ $# -eq 6 ] || { echo "cache-misses: no figures for $spot" >&2; exit 1; }
    echo "$name $spot $((($4 - $1) / (LONG - SHORT))) $((($5 - $2) / (LONG - SHORT))) $((($6 - $3) / (LONG - SHORT)))"
  done
}

build_driver "$SRC" "$BUILD"
per_frame now "$BUILD/bench/vortexroll_frame_cost" >"$OUT/figures"
if [ -n "${BASE:-}" ]; then
  . "$SRC/bench/base-build.sh"
  BASE_SRC=$(base_source "$BASE")
  build_driver "$BASE_SRC" "$(dirname "$BASE_SRC")/build"
  per_frame "$BASE" "$(dirname "$BASE_SRC")/build/bench/vortexroll_frame_cost" >>"$OUT/figures"
fi

echo "== Cache misses a frame in play, handheld cache shape (16 KB 64-way 32-byte lines; runs of $LONG and $SHORT frames)"
awk -v base="${BASE:-}" '
  { key = $2; if ($1 == "now") { now[key] = $0; order[++n] = key } else was[key] = $0 }
  END {
    printf "%-12s %28s %28s %28s\n", "spot", "instructions (x86-64)", "data-read misses", "data-write misses"
    for (i = 1; i <= n; i++) {
      k = order[i]; split(now[k], a, " ")
      name = (k == "tunnel") ? "tunnel only" : "level " k
      if (base != "") {
        split(was[k], b, " ")
        printf "%-12s %13d -> %12d %13d -> %12d %13d -> %12d\n", name, b[3], a[3], b[4], a[4], b[5], a[5]
      } else
        printf "%-12s %28d %28d %28d\n", name, a[3], a[4], a[5]
    }
    if (base != "") printf "(%s -> the working tree)\n", base
  }' "$OUT/figures"
echo "(goal: at most 8000 data-read misses a frame)"
if [ -n "${FIGURES:-}" ]; then cp "$OUT/figures" "$FIGURES"; fi
