#!/bin/sh
# Builds everything and runs every test: the game, tools and benchmarks in
# build/, the whole test suite under AddressSanitizer and UBSan in
# build/asan, then the stages in two lanes that run side by side, since the
# emulated suites keep the processor busy while the others mostly wait on
# processes, the network and the browser:
#   emulated: the 32-bit ARM soft-float build under qemu; the handheld's
#             static ARMv4T, old-convention and aarch64 builds under qemu;
#             the libraries' pins (a missing one fails, a full cache
#             works offline); its game on an emulated framebuffer
#   native:   the sanitizer suite; the release checks (two builds install
#             the same bytes); the Debian package on Debian 12 and 13; the
#             browser build under Node.js and in headless Chromium
# From the start, beside all of this, tools/handheld/prepare.sh makes what
# the handheld stages take from the cache (libraries, kernels).
# Each stage's output is printed whole when it ends (its log stays in
# build/stages/). A stage skips (status 77) only when this machine cannot
# have its tools; the closing lines give each stage's time, every stage
# skipped and why, and the count of tests. With VORTEX_REQUIRE_ALL=1 (CI
# sets it) a skipped stage fails the run.
set -e
cd "$(dirname "$0")"
tools/setup-deps.sh test
jobs="$(nproc)"
cache="${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/vortexroll"

# The compilers' results are kept in the cache, so that a clone in the
# same folder builds again only what changed (gcc's builds: desktop,
# sanitizers, armel). No CCACHE_BASEDIR: it compiles with relative paths,
# which changes what __FILE__ puts into the installed tools, and the
# release stage holds two builds in different folders to the same bytes.
launcher=""
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="$cache/ccache" CCACHE_MAXSIZE=4G
  launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi
# The processor seconds (user and system) of the processes a subshell
# waited for, from `times` written to file $1.
cpu_seconds() {
  sed -n 2p "$1" 2>/dev/null | tr 'ms' '  ' |
    awk 'NF == 4 { printf "%d", $1 * 60 + $2 + $3 * 60 + $4 + 0.5; exit } END { if (NF != 4) print 0 }'
}

started=$(date +%s)
out=build/stages
rm -rf "$out"
mkdir -p "$out"

# What the handheld stages take from the cache (both targets' libraries,
# both kernels) does not depend on the work tree: it is made from the start,
# beside the builds and the lanes, and a stage that needs a part before it
# is made waits for it. Its packages are installed first, one apt at a time.
tools/handheld/prepare.sh install || echo "(the handheld tools could not all be installed; their stages say why)"
# Its status and the seconds it took go to prepare.result when it ends.
(
  st=0
  tools/handheld/prepare.sh build >"$out/prepare.log" 2>&1 </dev/null || st=$?
  times >"$out/prepare.times"
  echo "$st $(($(date +%s) - started)) $(cpu_seconds "$out/prepare.times")" >"$out/prepare.result"
) &
prepare=$!

(
  # shellcheck disable=SC2086
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release $launcher >/dev/null
  cmake --build build -j"$jobs"
  # shellcheck disable=SC2086
  cmake -S . -B build/asan -DVORTEX_SANITIZE=ON -DVORTEX_BENCH=OFF $launcher >/dev/null
  cmake --build build/asan -j"$jobs"
  times >"$out/builds.times"
)
built=$(($(date +%s) - started))

# ctest starts the slowest tests first when it knows their times from an
# earlier run; a new clone gets them from the cache and gives them back.
costs="$cache/ctest-costs"
suites="build/asan build/arm build/handheld-test/armv4t build/handheld-test/aarch64"
for d in $suites; do
  f="$costs/$(echo "$d" | tr / -).txt"
  mkdir -p "$d/Testing/Temporary"
  [ -f "$f" ] && [ ! -f "$d/Testing/Temporary/CTestCostData.txt" ] && cp "$f" "$d/Testing/Temporary/CTestCostData.txt"
done

# Runs stage NAME: COMMAND's output goes to $out/NAME.log, printed whole
# when it ends (one stage at a time), and "STATUS SECONDS CPU_SECONDS" to
# $out/NAME.result.
stage() {
  name="$1"; shift
  t0=$(date +%s)
  st=0
  ( s=0; "$@" >"$out/$name.log" 2>&1 </dev/null || s=$?; times >"$out/$name.times"; exit "$s" ) || st=$?
  secs=$(($(date +%s) - t0))
  echo "$st $secs $(cpu_seconds "$out/$name.times")" >"$out/$name.result"
  flock "$out/.print" sh -c 'echo "=== stage $1: status $2, $3 s"; cat "$4"' - "$name" "$st" "$secs" "$out/$name.log"
}

# The emulated lane. The armel suite gets both cores' worth of jobs; the
# lanes share them.
(
  stage armel env CMAKE_C_COMPILER_LAUNCHER="${launcher:+ccache}" CMAKE_CXX_COMPILER_LAUNCHER="${launcher:+ccache}" \
    tools/cross/arm-test.sh
  stage handheld tools/handheld/test.sh
  stage pins tools/handheld/pin-test.sh
  stage framebuffer tools/handheld/fb-test.sh build
) &
emulated=$!

# The native lane.
stage asan sh -c "cd build/asan && ctest --output-on-failure -j$jobs"
stage release tests/release/repro-test.sh build
rm -rf build/deb
stage package env VORTEX_PACKAGE_OUT=build/deb tests/release/package-test.sh
stage debian13 sh -c 'tests/release/debian13-test.sh "$(ls build/deb/vortexroll_*.deb 2>/dev/null | head -n 1)"'
stage web web/web-test.sh build
wait $emulated || true
# Ended by now unless a stage that waits for it did not run.
wait $prepare || true
{ read -r prepare_status prepared prepare_cpu <"$out/prepare.result"; } 2>/dev/null ||
  { prepare_status=1; prepared=0; prepare_cpu=0; }
mkdir -p "$costs"
for d in $suites; do
  f="$d/Testing/Temporary/CTestCostData.txt"
  [ -s "$f" ] && cp "$f" "$costs/$(echo "$d" | tr / -).txt"
done

# --- What the run came to: a line for each stage (its time and verdict),
# the stages skipped, and the count of tests.
passed=0 failed=0 skipped="" lines=""
for name in asan armel handheld pins framebuffer release package debian13 web; do
  if [ ! -f "$out/$name.result" ]; then
    failed=$((failed + 1)); lines="$lines$(printf '  %-12s did not end' "$name")\n"; continue
  fi
  read -r st secs cpu <"$out/$name.result"
  count=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9][0-9]*\).*/\1/p' "$out/$name.log" | tail -n 1)
  if [ "$st" -eq 0 ]; then
    passed=$((passed + ${count:-0})); verdict="passed${count:+, $count tests}"
  elif [ "$st" -eq 77 ]; then
    why=$(grep -m 1 'skipped: ' "$out/$name.log" | sed 's/.*skipped: //')
    skipped="$skipped${skipped:+; }$name (${why:-no reason given})"; verdict="skipped"
  else
    # Its log's end again, so that a reader of only the run's last lines
    # (CI) sees why.
    failed=$((failed + 1)); verdict="FAILED (status $st)"
    echo "stage $name FAILED (status $st): the end of $out/$name.log:"
    tail -n 25 "$out/$name.log" | sed 's/^/  | /'
  fi
  lines="$lines$(printf '  %-12s %5d s %6d  %s' "$name" "$secs" "$cpu" "$verdict")\n"
done
echo "stage times, wall and processor seconds (the emulated lane runs beside the native one):"
printf '  %-12s %5d s %6d\n' builds "$built" "$(cpu_seconds "$out/builds.times")"
printf '  %-12s %5d s %6d  (the handheld libraries and kernels, from the start beside the rest; status %d, log %s)\n' \
  prepare "$prepared" "$prepare_cpu" "$prepare_status" "$out/prepare.log"
printf "%b" "$lines"
times >"$out/all.times"
echo "  all          $(($(date +%s) - started)) s $(cpu_seconds "$out/all.times")"
if [ -n "$skipped" ]; then
  echo "skipped stages: $skipped"
  if [ "${VORTEX_REQUIRE_ALL:-0}" = 1 ]; then
    echo "VORTEX_REQUIRE_ALL=1: a skipped stage is a failure"
    failed=$((failed + $(echo "$skipped" | tr ';' '\n' | wc -l)))
  fi
else
  echo "skipped stages: none"
fi
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
