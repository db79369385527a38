#!/bin/sh
# Builds everything and runs every test: the game, tools and benchmarks in
# build/, the whole test suite under AddressSanitizer and UBSan in build/asan,
# the 32-bit ARM soft-float build under qemu where it can be set up, the
# handheld's static ARMv4T and aarch64 builds under qemu and its game on an
# emulated framebuffer, the release and package checks, and the browser
# build (build/web/) under Node.js and in headless Chromium where emscripten
# and Chromium can be had.
set -e
cd "$(dirname "$0")"
tools/setup-deps.sh test
jobs="$(nproc)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
cmake -S . -B build/asan -DVORTEX_SANITIZE=ON -DVORTEX_BENCH=OFF >/dev/null
cmake --build build/asan -j"$jobs"

# Runs a stage, showing its output, and adds the number of tests its ctest
# ran to $passed.
passed=0
run_stage() {
  log="$1"; shift
  status=0
  "$@" >"$log" 2>&1 || status=$?
  cat "$log"
  count=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9][0-9]*\).*/\1/p' "$log" | tail -n 1)
  passed=$((passed + ${count:-0}))
  return $status
}

# Runs a stage that needs tools this machine may lack: status 77 means it
# could not have them, and `skipped` says so; any other failure ends the run.
run_optional_stage() {
  log="$1"; skipped="$2"; shift 2
  status=0
  run_stage "$log" "$@" || status=$?
  if [ "$status" -eq 77 ]; then
    echo "$skipped"
  elif [ "$status" -ne 0 ]; then
    echo "tests: $passed passed, 1 failed"
    exit "$status"
  fi
}

run_stage build/asan/ctest.log sh -c "cd build/asan && ctest --output-on-failure -j$jobs" || {
  echo "tests: 0 passed, 1 failed"; exit 1; }
run_optional_stage build/arm-test.log \
  "ARM stage skipped: its tools or system folder could not be had here" tools/cross/arm-test.sh
run_optional_stage build/handheld-test.log \
  "Handheld stage skipped: its toolchain or libraries could not be had here" tools/handheld/test.sh
run_optional_stage build/fb-test.log \
  "Framebuffer stage skipped: qemu-system-arm, Debian's armmp kernel or the handheld game could not be had here" \
  tools/handheld/fb-test.sh build

# --- Release stages: two builds in different folders install the same bytes
# (the second builds only what is installed); the Debian package is built,
# linted, installed with apt into minimal Debian 12 and 13 systems, started
# there, draws the desktop's frames of the scripted game there and is
# purged. Those stages are skipped, saying why, only when their tools, root
# rights or the Debian mirror cannot be had.
run_stage build/repro-test.log tests/release/repro-test.sh build || {
  echo "tests: $passed passed, 1 failed"; exit 1; }
rm -rf build/deb
run_optional_stage build/package-test.log \
  "Package stage skipped: its tools, root rights or the Debian mirror could not be had here" \
  env VORTEX_PACKAGE_OUT=build/deb tests/release/package-test.sh
# The same .deb on Debian 13, whose SDL 1.2 is sdl12-compat (built there
# when the stage above could not build it), timed.
started=$(date +%s)
run_optional_stage build/debian13-test.log \
  "Debian 13 stage skipped: its tools, root rights or a Debian 13 system could not be had here" \
  tests/release/debian13-test.sh "$(ls build/deb/vortexroll_*.deb 2>/dev/null | head -n 1)"
echo "Debian 13 stage: $(($(date +%s) - started)) s"
# ---
run_optional_stage build/web-test.log \
  "Web stage skipped: emscripten, Node.js or Chromium could not be had here" web/web-test.sh build
echo "tests: $passed passed, 0 failed"
