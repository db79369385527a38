#!/bin/sh
# Draws the pictures of the README and the manuals again from the current game and tools, so
# they cannot go stale:
#   legend      docs/tiles-legend.png: every tile in a row, by levelshot --map
#               from docs/tiles-legend.txt;
#   screenshot  data/screenshot.png: the game's screen, drawn headless by
#               levelshot with the game's renderer, 250 steps into level 8's
#               proof (the ball on a belt in "Crosswind"), at twice its size
#               with whole pixels;
#   page        docs/web-page.png: the browser build's page in headless
#               Chromium beside the try-out panel open on a level with an
#               error, as the browser test (web/web-test.sh) takes it.
#               The page changes on its own schedule: run this step again
#               after that test, apart from the others.
# Usage: tools/make-doc-pictures.sh [legend|screenshot|page]...
#        (default: legend screenshot). Environment: BUILD, the build
#        (default build/); OUT, a folder to write the pictures into instead
#        of the work tree (the test that they are current uses it).
set -eu
cd "$(dirname "$0")/.."
build="${BUILD:-build}"
levelshot="$build/tools/levelshot/levelshot"
out="${OUT:-.}"
mkdir -p "$out/docs" "$out/data"

need_levelshot() {
  [ -x "$levelshot" ] || { echo "make-doc-pictures: $levelshot is missing: run ./play.sh --version first" >&2; exit 1; }
}

# Writes the PNG $1 to $2 with no time stamps or other chunks that would
# change the file when the picture has not changed.
keep_png() {
  convert "$1" -strip -define png:exclude-chunks=date,time "PNG24:$2"
}

legend() {
  need_levelshot
  "$levelshot" --map docs/tiles-legend.txt "$out/docs/tiles-legend.png"
  echo "$out/docs/tiles-legend.png"
}

screenshot() {
  need_levelshot
  work=$(mktemp -d)
  "$levelshot" data/level8.txt "$work/screen.png" data/solutions/level8.replay 250
  # -scale repeats each pixel: no smoothing at a whole multiple.
  convert "$work/screen.png" -scale 200% "$work/big.png"
  keep_png "$work/big.png" "$out/data/screenshot.png"
  rm -rf "$work"
  echo "$out/data/screenshot.png"
}

page() {
  # The browser test takes this picture of the page as it checks the
  # try-out panel; the page is the one it built and served.
  shot=build/web-test/tryout.png
  [ -f "$shot" ] || { echo "make-doc-pictures: $shot is missing: run web/web-test.sh build first" >&2; exit 1; }
  keep_png "$shot" "$out/docs/web-page.png"
  echo "$out/docs/web-page.png (from $shot)"
}

[ $# -gt 0 ] || set -- legend screenshot
for step in "$@"; do
  case $step in
    legend | screenshot | page) "$step" ;;
    *) echo "usage: tools/make-doc-pictures.sh [legend|screenshot|page]..." >&2; exit 2 ;;
  esac
done
