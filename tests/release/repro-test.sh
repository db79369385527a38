#!/bin/sh
# Two builds of the same source in two different folders install the same
# bytes, and nothing installed names a folder of either build.
#
# Usage: tests/release/repro-test.sh BUILD_DIR
# BUILD_DIR is a Release build of this work tree (test.sh's build/): it is
# the first build. The second is made from a copy of the work tree in a
# folder of another name and depth, with BUILD_DIR's install folders, and
# builds only what is installed (the target vortexroll_installed). Both are
# installed with DESTDIR under the prefix /usr and compared file by file.
# The last line counts the checks: "N tests passed, 0 tests failed out of N".
set -u
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
first="$(cd "${1:?usage: repro-test.sh BUILD_DIR}" && pwd)"
jobs="${VORTEX_REPRO_JOBS:-2}"
CHECKS_NAME=repro-test
. "$ROOT/tests/release/checks.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/vortexroll-repro.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
# Another name and another depth than the work tree, so that a path
# compiled in shows as a difference in bytes and in length.
source="$work/another/place/for/the/source"
second="$work/second-build"
mkdir -p "$source"
(cd "$ROOT" && git ls-files --cached --others --exclude-standard |
  while IFS= read -r f; do [ -e "$f" ] && printf '%s\n' "$f"; done |
  tar -T - -cf -) | tar -xf - -C "$source" ||
  { echo "repro-test: cannot copy the work tree"; exit 1; }

# The first build's install folders, so that both builds install alike.
options=$(sed -n 's/^\(VORTEX_INSTALL_[A-Z]*\):[A-Z]*=\(.*\)$/-D\1=\2/p' "$first/CMakeCache.txt")
t0=$(date +%s)
# Configured again first: the build may predate the target.
{ cmake "$first" && nice -n 10 cmake --build "$first" -j"$jobs" --target vortexroll_installed; } >"$work/first.log" 2>&1 ||
  { cat "$work/first.log"; echo "repro-test: the first build failed"; exit 1; }
# shellcheck disable=SC2086 # one option per word
cmake -S "$source" -B "$second" -DCMAKE_BUILD_TYPE=Release -DVORTEX_TESTS=OFF -DVORTEX_BENCH=OFF \
  $options >"$work/second.log" 2>&1 &&
  nice -n 10 cmake --build "$second" -j"$jobs" --target vortexroll_installed >>"$work/second.log" 2>&1 ||
  { tail -n 30 "$work/second.log"; echo "repro-test: the second build failed"; exit 1; }
echo "repro-test: second build in $(( $(date +%s) - t0 )) s"

# cmake --install rewrites a build's install_manifest.txt; a real install's
# manifest is what uninstalling needs, so the first build's is put back.
manifest="$first/install_manifest.txt"
[ -f "$manifest" ] && cp -p "$manifest" "$work/manifest.saved"
for build in first second; do
  eval dir=\$$build
  DESTDIR="$work/$build-install" cmake --install "$dir" --prefix /usr >"$work/$build-install.log" 2>&1 ||
    { cat "$work/$build-install.log"; echo "repro-test: installing the $build build failed"; exit 1; }
done
if [ -f "$work/manifest.saved" ]; then mv "$work/manifest.saved" "$manifest"; else rm -f "$manifest"; fi

# The same files, the same bytes, the same kinds and modes.
listing() { (cd "$1" && find . -printf '%y %m %p\n' | LC_ALL=C sort); }
same_tree() {
  listing "$work/first-install" >"$work/first.list"
  listing "$work/second-install" >"$work/second.list"
  diff "$work/first.list" "$work/second.list" || return 1
  diff -r "$work/first-install" "$work/second-install" >"$work/diff.txt" 2>&1 ||
    { cat "$work/diff.txt"; return 1; }
}
check "two builds in different folders install the same files, byte for byte" same_tree
check "the installs hold files (the game, levels, tools)" \
  test -x "$work/first-install/usr/games/vortexroll-levelcheck" -a -f "$work/first-install/usr/share/games/vortexroll/level0.txt"

# No installed file names a source or build folder.
no_paths() {
  found=$(grep -rlF -e "$ROOT" -e "$first" -e "$source" -e "$second" -e "$work" \
    "$work/first-install" "$work/second-install")
  [ -z "$found" ] || { echo "$found"; return 1; }
}
check "no installed file names a source or build folder" no_paths
finish
