#!/bin/sh
# Builds everything and runs every test: the game, tools and benchmarks in
# build/, the whole test suite under AddressSanitizer and UBSan in build/asan,
# the 32-bit ARM soft-float build under qemu where it can be set up, and the
# browser build (build/web/) under Node.js and in headless Chromium where
# emscripten and Chromium can be had.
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

run_stage build/asan/ctest.log sh -c "cd build/asan && ctest --output-on-failure -j$jobs" || {
  echo "tests: 0 passed, 1 failed"; exit 1; }
if [ -x tools/cross/arm-test.sh ]; then
  status=0
  run_stage build/arm-test.log tools/cross/arm-test.sh || status=$?
  if [ "$status" -eq 77 ]; then
    echo "ARM stage skipped: its tools or system folder could not be had here"
  elif [ "$status" -ne 0 ]; then
    echo "tests: $passed passed, 1 failed"
    exit "$status"
  fi
fi

# --- Release stages: two builds in different folders install the same bytes
# (the second builds only what is installed); the Debian package is built,
# linted, installed with apt into a minimal Debian system, started there and
# purged. The package stage is skipped, saying why, only when its tools, root
# rights or the Debian mirror cannot be had.
run_stage build/repro-test.log tools/install/repro-test.sh build || {
  echo "tests: $passed passed, 1 failed"; exit 1; }
status=0
run_stage build/package-test.log tools/install/package-test.sh || status=$?
if [ "$status" -eq 77 ]; then
  echo "Package stage skipped: its tools, root rights or the Debian mirror could not be had here"
elif [ "$status" -ne 0 ]; then
  echo "tests: $passed passed, 1 failed"
  exit "$status"
fi
# ---
if [ -x tools/web/web-test.sh ]; then
  status=0
  run_stage build/web-test.log tools/web/web-test.sh build || status=$?
  if [ "$status" -eq 77 ]; then
    echo "Web stage skipped: emscripten, Node.js or Chromium could not be had here"
  elif [ "$status" -ne 0 ]; then
    echo "tests: $passed passed, 1 failed"
    exit "$status"
  fi
fi
echo "tests: $passed passed, 0 failed"
