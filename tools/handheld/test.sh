#!/usr/bin/env bash
# The handheld stage of ./test.sh: builds the test suite as static programs
# with the handheld toolchain (tools/handheld/toolchain.sh) and runs it under
# qemu-user: the whole suite for ARMv4T on qemu's ti925t core (ARMv4T, no
# FPU: an ARMv5 or FPU instruction anywhere, C library included, stops the
# test that meets it), and the digest tests (frames, replays, tables,
# golden runs) for aarch64. The ARMv4T suite runs whole in the old
# system-call convention, which qemu takes as Linux 2.4 does, so that the
# programs make only 2.4's calls (tools/handheld/arm/syscalls.c); in the
# EABI one (VORTEX_ARM_SYSCALLS=new), the same programs run the digests
# and the tests that lean on the system (files, processes, signals, the
# pad), since nothing else differs between the two. Then a scripted game under
# qemu -strace shows that the calls reaching the kernel are 2.4's
# (tools/handheld/strace-check.sh), and the game is checked for plain
# ARMv4T code that neither calls the kernel outside tools/handheld/arm nor
# uses the kernel's helper page.
#
# Usage: tools/handheld/test.sh [BUILD_DIR]   (default: build/handheld-test)
# Exit status: 0 all green; 77 skipped, because the toolchain or the
# libraries could not be had here (the reason is printed); anything else
# a failed build or test.
set -u
set -o pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
OUT="${1:-$ROOT/build/handheld-test}"
JOBS="${VORTEX_HANDHELD_JOBS:-2}"
# shellcheck source=toolchain.sh
source "$ROOT/tools/handheld/toolchain.sh"
skip() { echo "handheld-test: skipped: $*" >&2; exit 77; }
fail() { echo "handheld-test: FAILED: $*" >&2; exit 1; }
now() { date +%s; }
T_START=$(now)

# The tests that hold the game's results to the desktop's, bit for bit.
DIGESTS='PlatformDigest|Frame|Tunnel|Ball|Steady|ReplayPlay|GoldenRun|LevelsProven'
# Long searches and player-model runs of the tools, not the game: on qemu's
# ARMv4T core, with every float operation a library call, they took 5, 10
# and over 30 minutes, against some 13 minutes of test time for the other
# 288 tests together. The first two run on the aarch64 build instead, the
# same C and C++ libraries (musl, libc++), in under a minute each.
ARMV4T_SLOW='ThePersonAlwaysFinishes|Difficulty\.ThePersonsRunsAreTheSameEveryTime|LevelcheckSolve\.ProvesItsFinishAndReportsWhatFollows/coins_off_the_way__coins_first'
# What the EABI pass runs beside the digests: the tests of files, tools'
# processes and signals, and the launcher. Not the pad's: its stand-in
# /dev/GPIO lives under qemu's -L prefix, which qemu applies to the old
# convention's stat64 but not to the statx that musl makes in EABI.
SYSTEM='HostileTools|ToolRefusals|LevelcheckPlay|Levelshot|LevelLoad|GameEndToEnd|StartupTest|launcher_|install_'
# The third, a statistical property of the player model over 240 runs,
# skips itself under any emulator (5.5 minutes even on aarch64).

# Builds for one target what its tests need: everything for ARMv4T, as the
# armel stage does (the install tests install it all), and for aarch64 the
# test program with the game and the tools it starts.
build_suite() {
  local t="$1" targets=()
  [ "$t" = aarch64 ] && targets=(--target game_tests)
  handheld_setup_or_exit handheld-test "$t"
  hh_fresh_build_dir "$OUT/$t" "$t"
  cmake -S "$ROOT" -B "$OUT/$t" -DCMAKE_TOOLCHAIN_FILE="$ROOT/tools/handheld/zig.cmake" \
    -DVORTEX_HANDHELD_TARGET="$t" -DVORTEX_HANDHELD_BIN="$HH_BIN" -DVORTEX_HANDHELD_PREFIX="$HH_PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DVORTEX_TESTS=ON -DVORTEX_BENCH=OFF >"$OUT/$t.configure.log" 2>&1 \
    || { cat "$OUT/$t.configure.log" >&2; fail "configure for $t"; }
  cmake --build "$OUT/$t" "${targets[@]}" -j"$JOBS" >"$OUT/$t.build.log" 2>&1 \
    || { tail -40 "$OUT/$t.build.log" >&2; fail "build for $t"; }
}

# Runs the suite in build folder $1 under ctest with the options after the
# first three arguments, its output also in log $2; fails with $3 unless
# every test passed. Environment for the tests goes before the call.
run_suite() {
  local dir="$1" log="$2" what="$3"
  shift 3
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j"$JOBS" "$@") | tee "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || fail "$what"
}

# The number ctest reports as passed in log $1.
passed_in() {
  sed -n 's/.*tests passed, 0 tests failed out of \([0-9][0-9]*\).*/\1/p' "$1" | tail -n 1
}

mkdir -p "$OUT" || fail "cannot create $OUT"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

build_suite armv4t
"$ROOT/tools/handheld/check-armv4t.sh" "$OUT/armv4t/tests/game_tests" || fail "game_tests is not plain ARMv4T"
"$ROOT/tools/handheld/check-armv4t.sh" "$OUT/armv4t/vortexroll" || fail "vortexroll is not plain ARMv4T"
# The system-call layer itself, in both conventions (tools/handheld/arm).
"$HH_BIN/armv4t-cc" -O2 -Wall -o "$OUT/syscalls_test" "$ROOT/tools/handheld/arm/syscalls_test.c" \
  || fail "tools/handheld/arm/syscalls_test.c did not build"
mkdir -p "$OUT/syscalls-work"
$HH_QEMU "$OUT/syscalls_test" "$OUT/syscalls-work" old || fail "the system calls in the old convention"
VORTEX_ARM_SYSCALLS=new $HH_QEMU "$OUT/syscalls_test" "$OUT/syscalls-work" new \
  || fail "the system calls in the EABI convention"
T_ARM_BUILT=$(now)
echo "handheld-test: run on aarch64 only, too slow on the emulated ARMv4T core: $ARMV4T_SLOW"
echo "handheld-test: ARMv4T suite in the old system-call convention (Linux 2.4's calls only)"
run_suite "$OUT/armv4t" "$OUT/armv4t-old.ctest.log" "ARMv4T tests under qemu (ti925t), old convention" \
  -E "$ARMV4T_SLOW"
T_OLD_RAN=$(now)
echo "handheld-test: ARMv4T suite in the EABI system-call convention"
VORTEX_ARM_SYSCALLS=new run_suite "$OUT/armv4t" "$OUT/armv4t.ctest.log" \
  "ARMv4T tests under qemu (ti925t), EABI convention" -R "$DIGESTS|$SYSTEM" -E "$ARMV4T_SLOW"
"$ROOT/tools/handheld/strace-check.sh" "$OUT/armv4t/vortexroll" "$OUT/strace-check" \
  || fail "the scripted game's system calls under qemu -strace"
T_ARM_RAN=$(now)

build_suite aarch64
T_A64_BUILT=$(now)
run_suite "$OUT/aarch64" "$OUT/aarch64.ctest.log" "aarch64 digest tests under qemu" -R "$DIGESTS|$ARMV4T_SLOW"
T_END=$(now)

old="$(passed_in "$OUT/armv4t-old.ctest.log")"
arm="$(passed_in "$OUT/armv4t.ctest.log")"
a64="$(passed_in "$OUT/aarch64.ctest.log")"
echo "handheld-test: ARMv4T build $((T_ARM_BUILT - T_START)) s, tests $((T_OLD_RAN - T_ARM_BUILT)) s old convention," \
     "$((T_ARM_RAN - T_OLD_RAN)) s EABI and strace check;" \
     "aarch64 build $((T_A64_BUILT - T_ARM_RAN)) s, tests $((T_END - T_A64_BUILT)) s; total $((T_END - T_START)) s"
echo "handheld-test: 100% tests passed, 0 tests failed out of $((old + arm + a64))" \
     "(ARMv4T old convention $old, EABI $arm, aarch64 $a64)"
