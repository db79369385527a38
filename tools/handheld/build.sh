#!/usr/bin/env bash
# Builds the game for ARM Linux handhelds: one static program with its own
# C library (musl), C++ library and SDL 1.2, for ARMv4T soft-float EABI (the
# ARM920T class without FPU) and for 64-bit ARM. The toolchain and the
# libraries are made once and cached (tools/handheld/toolchain.sh).
#
# Usage: tools/handheld/build.sh [BUILD_DIR]     (default: build/handheld)
#
# What it leaves in BUILD_DIR (this layout is relied on elsewhere; keep it):
#   armv4t/               CMake build tree for ARMv4T
#   armv4t/vortexroll     the ARMv4T game, unstripped (symbols for counting
#                         and debugging)
#   aarch64/              CMake build tree for 64-bit ARM
#   aarch64/vortexroll    the aarch64 game, unstripped
#   vortexroll/           the SD-card folder: the stripped ARMv4T game (one
#                         program for every ARM kernel: Linux 2.4 with the
#                         old system calls, or EABI-only kernels), the
#                         levels and pictures, LICENSE, README.txt and the
#                         launchers vortexroll.gpe and vortexroll.sh
#   vortexroll.zip        that folder zipped
#   vortexroll.buildinfo  what it was built from: the game's revision, the
#                         compiler, and the exact Debian source versions
#                         and checksums of the libraries
#   vortexroll-aarch64/   the same folder with the stripped aarch64 game
#   vortexroll-aarch64.zip, vortexroll-aarch64.buildinfo
# Both games are checked: static, no program interpreter, and for ARMv4T
# `Tag_CPU_arch: v4T` with no FPU and no ARMv5 instruction anywhere
# (tools/handheld/check-armv4t.sh).
# Exit status: 0 built; 77 the toolchain or libraries could not be had here
# (the reason is printed); anything else a failed build or check.
set -u
set -o pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
OUT="${1:-$ROOT/build/handheld}"
JOBS="${VORTEX_HANDHELD_JOBS:-2}"
# shellcheck source=toolchain.sh
source "$ROOT/tools/handheld/toolchain.sh"

skip() { echo "handheld: skipped: $*" >&2; exit 77; }
fail() { echo "handheld: FAILED: $*" >&2; exit 1; }

# The strip command for ARM objects of either width.
strip_cmd() {
  command -v llvm-strip || command -v llvm-strip-14 || return 1
}

# Configures and builds the game alone for one target in OUT/TARGET.
build_game() {
  local t="$1"
  handheld_setup_or_exit handheld "$t"
  hh_fresh_build_dir "$OUT/$t" "$t"
  cmake -S "$ROOT" -B "$OUT/$t" -DCMAKE_TOOLCHAIN_FILE="$ROOT/tools/handheld/zig.cmake" \
    -DVORTEX_HANDHELD_TARGET="$t" -DVORTEX_HANDHELD_BIN="$HH_BIN" -DVORTEX_HANDHELD_PREFIX="$HH_PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DVORTEX_TESTS=OFF -DVORTEX_BENCH=OFF >"$OUT/$t.configure.log" 2>&1 \
    || { cat "$OUT/$t.configure.log" >&2; fail "configure for $t"; }
  cmake --build "$OUT/$t" --target vortexroll -j"$JOBS" >"$OUT/$t.build.log" 2>&1 \
    || { tail -40 "$OUT/$t.build.log" >&2; fail "build for $t"; }
  # Static: no program interpreter, no dynamic section.
  if readelf -l "$OUT/$t/vortexroll" | grep -q INTERP; then
    fail "$t/vortexroll asks for a dynamic loader"
  fi
}

# The SD-card folder NAME for the game built in OUT/TARGET, and its zip.
sd_folder() {
  local t="$1" name="$2" dir="$OUT/$2" strip
  strip="$(strip_cmd)" || fail "no llvm-strip (Debian's llvm package)"
  rm -rf "$dir" "$OUT/$name.zip"
  mkdir -p "$dir"
  "$strip" -o "$dir/vortexroll" "$OUT/$t/vortexroll" || fail "strip $t"
  cp "$ROOT"/data/level*.txt "$ROOT"/data/*.bmp "$ROOT/LICENSE" "$dir/"
  cp "$ROOT"/tools/handheld/sd/README.txt "$ROOT"/tools/handheld/sd/vortexroll.gpe \
     "$ROOT"/tools/handheld/sd/vortexroll.sh "$dir/"
  chmod 755 "$dir/vortexroll" "$dir/vortexroll.gpe" "$dir/vortexroll.sh"
  chmod 644 "$dir"/*.txt "$dir"/*.bmp "$dir/LICENSE"
  # Same bytes from the same files: fixed times, no extra fields.
  touch -d @0 "$dir" "$dir"/*
  (cd "$OUT" && TZ=UTC zip -qrX "$name.zip" "$name") || fail "zip $name"
  # Beside the folder, what it was built from, as a Debian .buildinfo says.
  { echo "Source: vortexroll"
    echo "Version: $(git -C "$ROOT" describe --always --dirty 2>/dev/null || echo unknown)"
    cat "$HH_PREFIX/buildinfo.txt"; } >"$OUT/$name.buildinfo" \
    || fail "no buildinfo.txt in $HH_PREFIX"
}

mkdir -p "$OUT" || fail "cannot create $OUT"
build_game armv4t
"$ROOT/tools/handheld/check-armv4t.sh" "$OUT/armv4t/vortexroll" || fail "armv4t/vortexroll is not plain ARMv4T"
sd_folder armv4t vortexroll
build_game aarch64
sd_folder aarch64 vortexroll-aarch64
echo "handheld: $(stat -c %s "$OUT/vortexroll/vortexroll") bytes stripped (ARMv4T)," \
     "$(stat -c %s "$OUT/vortexroll.zip") bytes zipped; aarch64 $(stat -c %s "$OUT/vortexroll-aarch64/vortexroll") bytes"
echo "handheld: built $OUT/vortexroll and $OUT/vortexroll-aarch64"
