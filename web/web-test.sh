#!/bin/sh
# The browser stage of ./test.sh: builds build/web/ and the Node.js tests
# with emscripten (web/build.sh --tests), runs the platform-independent
# tests under Node.js, then every page test file web/test/*_test.mjs in
# Debian's headless Chromium (with puppeteer-core from npm installed under
# web/node_modules from the committed lock file).
#
# Usage: web/web-test.sh [DESKTOP_BUILD]   (default: build; its
#        tools/frame_script/vortexroll_script gives the desktop's frames and scores)
# Exit status: 0 all green; 77 skipped because emscripten, Node.js, npm's
# packages or Chromium cannot be had here (the reason is printed); anything
# else is a failed build or test.
set -u
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
. "$ROOT/tools/reachable.sh"
DESKTOP="$(cd "$ROOT" && cd "${1:-build}" && pwd)"
JOBS="${VORTEX_WEB_JOBS:-2}"
skip() { echo "web-test: skipped: $*" >&2; exit 77; }
fail() { echo "web-test: FAILED: $*" >&2; exit 1; }
start=$(date +%s)

command -v emcc >/dev/null 2>&1 || skip "emcc not found (apt-get install emscripten node-acorn)"
command -v node >/dev/null 2>&1 || skip "node not found (apt-get install nodejs)"
[ -x "${CHROMIUM:-/usr/bin/chromium}" ] || skip "no Chromium at ${CHROMIUM:-/usr/bin/chromium} (apt-get install chromium)"
[ -x "$DESKTOP/tools/frame_script/vortexroll_script" ] || fail "$DESKTOP/tools/frame_script/vortexroll_script is missing: build the desktop first"
# The try-out panel's tests compare the page's checks and solutions with the desktop's levelcheck.
[ -x "$DESKTOP/tools/levelcheck/levelcheck" ] || fail "$DESKTOP/tools/levelcheck/levelcheck is missing: build the desktop first"
cd "$ROOT" || exit 1

JOBS="$JOBS" VORTEX_MAKE_ICON="$DESKTOP/tools/pictures/make_icon" web/build.sh --tests
status=$?
[ $status -eq 77 ] && skip "emscripten cannot build here"
[ $status -eq 0 ] || fail "the browser build"
echo "web-test: build/web is $(du -sk build/web | cut -f1) KiB"

node_log="$ROOT/build/emscripten/node-tests.log"
(cd build/emscripten && ctest --output-on-failure -j"$JOBS") >"$node_log" 2>&1
status=$?
tail -n 3 "$node_log"
[ $status -eq 0 ] || { cat "$node_log"; fail "tests under Node.js"; }
node_count=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9][0-9]*\).*/\1/p' "$node_log" | tail -n 1)

if [ ! -d web/node_modules/puppeteer-core ]; then
  if ! (cd web && npm ci --no-audit --no-fund --ignore-scripts); then
    reachable "$(npm config get registry)" || skip "npm's registry cannot be reached to install puppeteer-core"
    fail "npm could not install puppeteer-core from a registry that answers"
  fi
fi
browser_log="$ROOT/build/web-test/browser.log"
mkdir -p "$ROOT/build/web-test"
: >"$browser_log"
for file in web/test/*_test.mjs; do
  echo "# $file" | tee -a "$browser_log"
  node "$file" build/web data "$DESKTOP/tools/frame_script/vortexroll_script" build/web-test \
    2>&1 | tee -a "$browser_log"
done
browser_status=$(grep -c '^not ok' "$browser_log")
browser_count=$(grep -c '^ok ' "$browser_log")
files=$(ls web/test/*_test.mjs | wc -l)
[ "$(grep -c '^browser tests: ' "$browser_log")" -eq "$files" ] || fail "a browser test file did not finish"
[ "$browser_status" -eq 0 ] || fail "$browser_status browser tests"

echo "web-test: $node_count tests under Node.js, $browser_count in Chromium, $(($(date +%s) - start)) s"
# In ctest's words, for ./test.sh's count.
echo "web stage: 100% tests passed, 0 tests failed out of $((node_count + browser_count))"
