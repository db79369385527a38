#!/bin/sh
# Builds everything and runs every test: the game, tools and benchmarks in
# build/, the whole test suite under AddressSanitizer and UBSan in build/asan,
# and the 32-bit ARM soft-float build under qemu where it can be set up.
set -e
cd "$(dirname "$0")"
tools/setup-deps.sh test
jobs="$(nproc)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
cmake -S . -B build/asan -DVORTEX_SANITIZE=ON -DVORTEX_BENCH=OFF >/dev/null
cmake --build build/asan -j"$jobs"
(cd build/asan && ctest --output-on-failure -j"$jobs")
if [ -x tools/cross/arm-test.sh ]; then
  status=0
  tools/cross/arm-test.sh || status=$?
  if [ "$status" -eq 77 ]; then
    echo "ARM stage skipped: its tools or system folder could not be had here"
  elif [ "$status" -ne 0 ]; then
    exit "$status"
  fi
fi
