#!/bin/sh
# Checks the installed game. "stage" installs the build with DESTDIR into a
# scratch folder, checks what landed where, then moves the tree to the prefix
# it was installed for, as a package would be unpacked; the other steps check
# that tree: the launcher starts the game, the desktop entry and the manual
# pages validate, the icons are there and are redrawn the same, the release
# files (metainfo, licence, versions) agree; "clean" removes the scratch folder.
#
# Usage: install-test.sh STEP STATE_DIR CMAKE BUILD_DIR BINDIR LIBEXECDIR
#        DATADIR DATAROOTDIR MANDIR DATA_SOURCE MAKE_ICON [EMULATOR...]
# The environment names what the release files must say: VORTEX_APP_ID,
# VORTEX_VERSION and VORTEX_SOURCE (the source folder).
# STATE_DIR, in the build tree, records where the scratch folder is. That
# lives in the temporary folder so that its paths stay as short as real ones
# and the manual page shows them on a line of 80 columns.
set -u
step=$1 state_dir=$2 cmake=$3 build=$4 bindir=$5 libexecdir=$6 datadir=$7
datarootdir=$8 mandir=$9
shift 9
data_source=$1 make_icon=$2
shift 2
# A cross build names its emulator last: its programs run here through it.
emulator="$*"

mkdir -p "$state_dir"
if [ "$step" = stage ]; then
  old=$(cat "$state_dir/scratch" 2>/dev/null) && rm -rf "$old"
  test_dir=$(mktemp -d "${TMPDIR:-/tmp}/vortexroll-install.XXXXXX") || exit 1
  echo "$test_dir" >"$state_dir/scratch"
else
  test_dir=$(cat "$state_dir/scratch" 2>/dev/null) || { echo "FAIL: no staged install"; exit 1; }
fi

prefix="$test_dir/prefix"
destdir="$test_dir/destdir"
launcher="$prefix/$bindir/vortexroll"
program="$prefix/$libexecdir/vortexroll"
data="$prefix/$datadir"
app_id=${VORTEX_APP_ID:-}
desktop="$prefix/$datarootdir/applications/$app_id.desktop"
metainfo="$prefix/$datarootdir/metainfo/$app_id.metainfo.xml"
manual="$prefix/$mandir/man6/vortexroll.6"
# The level tools, installed under names of their own beside the launcher.
tools="vortexroll-levelcheck vortexroll-levelshot vortexroll-difficulty"
icons="$prefix/$datarootdir/icons/hicolor"
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Ends the step, passed or not.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$step: $failures check(s) failed"
    exit 1
  fi
  echo "$step: passed"
  exit 0
}

# Installs with DESTDIR, checks the staged tree, moves it to the prefix.
stage() {
  for dir in "$bindir" "$libexecdir" "$datadir" "$datarootdir" "$mandir"; do
    case $dir in
      /*) echo "FAIL: $dir is absolute; this test installs under a scratch prefix"; exit 1 ;;
    esac
  done
  # cmake --install rewrites the build's install_manifest.txt; a real
  # install's manifest is what uninstalling needs, so it is put back.
  manifest="$build/install_manifest.txt"
  if [ -f "$manifest" ]; then
    cp -p "$manifest" "$test_dir/manifest.saved"
  fi
  status=0
  DESTDIR="$destdir" "$cmake" --install "$build" --prefix "$prefix" >"$test_dir/install.log" 2>&1 || status=$?
  if [ -f "$test_dir/manifest.saved" ]; then
    mv "$test_dir/manifest.saved" "$manifest"
  else
    rm -f "$manifest"
  fi
  if [ "$status" -ne 0 ]; then
    cat "$test_dir/install.log"
    fail "cmake --install ended with status $status"
    finish
  fi

  [ -e "$prefix" ] && fail "files were installed outside DESTDIR, into $prefix"
  staged="$destdir$prefix"
  for f in "$launcher" "$program"; do
    [ -x "$destdir$f" ] || fail "no program at $destdir$f"
  done
  for tool in $tools; do
    [ -x "$destdir$prefix/$bindir/$tool" ] || fail "no program at $destdir$prefix/$bindir/$tool"
    [ -f "$destdir$prefix/$mandir/man6/$tool.6" ] || fail "no manual page $tool.6"
  done
  [ -e "$destdir$prefix/$bindir/levelcheck" ] && fail "levelcheck is installed under its short name"
  for f in "$desktop" "$metainfo" "$manual"; do
    [ -f "$destdir$f" ] || fail "nothing at $destdir$f"
  done
  # Every level the game can ask for and the three pictures, byte for byte.
  for f in "$data_source"/level*.txt "$data_source"/texture17.bmp "$data_source"/tiles2.bmp "$data_source"/font.bmp; do
    name=${f##*/}
    case $name in
      level*) echo "$name" | grep -Eq '^level(0|[1-9][0-9]*)\.txt$' || continue ;;
    esac
    cmp -s "$f" "$destdir$data/$name" || fail "$name is not installed as it is in data/"
  done
  # The launcher names the final paths, never the staging folder.
  grep -qxF "data='$data'" "$destdir$launcher" || fail "the launcher does not name the data folder $data"
  grep -qxF "program='$program'" "$destdir$launcher" || fail "the launcher does not name the game $program"
  grep -qF "$destdir" "$destdir$launcher" && fail "the launcher names the staging folder $destdir"
  grep -qF "$destdir" "$destdir$launcher" "$destdir$desktop" "$destdir$manual" &&
    fail "an installed file names the DESTDIR staging folder"

  mv "$staged" "$prefix" || fail "could not move the staged tree to $prefix"
  finish
}

# Starts the installed launcher from elsewhere, lets it run, asks it to quit.
launch() {
  elsewhere="$test_dir/elsewhere"
  rm -rf "$elsewhere"
  mkdir -p "$elsewhere"
  cd "$elsewhere" || exit 1
  run_launcher=$launcher
  expected=$(readlink -f "$program")
  if [ -n "$emulator" ]; then
    # The program is for another processor: a copy of the launcher starts it
    # through the emulator, which is then the process that runs it.
    run_launcher="$test_dir/launcher-emulated"
    sed "s|^\\( *\\)exec \"\\\$program\"|\\1exec $emulator \"\\\$program\"|" "$launcher" >"$run_launcher" &&
      chmod +x "$run_launcher"
    expected=$(readlink -f "$(command -v "${emulator%% *}")")
  fi
  SDL_VIDEODRIVER=dummy "$run_launcher" >"$test_dir/launch.out" 2>"$test_dir/launch.err" &
  pid=$!
  # Once SDL has started it catches SIGTERM (signal 15, in the last four
  # hex digits of SigCgt) to turn it into its quit; up to 10 s.
  i=0
  while [ $i -lt 100 ]; do
    caught=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null)
    [ -n "$caught" ] && [ $((0x${caught#"${caught%????}"} & 0x4000)) -ne 0 ] && break
    i=$((i + 1)); sleep 0.1
  done
  # An emulator catches every signal itself to hand it to its guest, so its
  # SigCgt says nothing of SDL's: there, give the game time to start.
  [ -z "$emulator" ] || sleep 3
  # Still running, and as the game itself: exec handed it the launcher's
  # process, so a signal to that process reaches the game.
  running=$(readlink "/proc/$pid/exe" 2>/dev/null)
  if [ -z "$running" ]; then
    fail "the game had already ended; it should run until asked to quit"
  elif [ "$running" != "$expected" ]; then
    fail "process $pid runs $running, not the game $expected"
  fi
  kill -TERM "$pid" 2>/dev/null
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "the game ended with status $status after SIGTERM, not 0"
  if [ -s "$test_dir/launch.err" ]; then
    fail "the game wrote to the standard error stream:"
    cat "$test_dir/launch.err"
  fi

  # A failure's status comes through the launcher too: SDL refuses a video
  # driver that does not exist.
  status=0
  SDL_VIDEODRIVER=no-such-driver "$run_launcher" >/dev/null 2>"$test_dir/launch-fail.err" || status=$?
  [ "$status" -eq 1 ] || fail "with no video the launcher ended with status $status, not 1"
  grep -q "^Unable to init SDL: " "$test_dir/launch-fail.err" ||
    fail "with no video the game did not say 'Unable to init SDL: ...'"
  finish
}

# The desktop entry validates and starts the installed launcher.
desktop() {
  out=$(desktop-file-validate "$desktop" 2>&1)
  status=$?
  [ "$status" -eq 0 ] && [ -z "$out" ] || fail "desktop-file-validate (status $status): $out"
  grep -qxF "Exec=$launcher" "$desktop" || fail "the desktop entry's Exec is not $launcher"
  grep -qxF "Categories=Game;ArcadeGame;" "$desktop" || fail "the desktop entry is not in Game;ArcadeGame;"
  finish
}

# The manual pages pass both linters; the game's names the installed data
# folder, the tools' name their own commands.
manual() {
  for page in vortexroll $tools; do
    file="$prefix/$mandir/man6/$page.6"
    out=$(mandoc -T lint -W warning "$file" 2>&1)
    status=$?
    [ "$status" -eq 0 ] && [ -z "$out" ] || fail "mandoc -T lint $page.6 (status $status): $out"
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >"$test_dir/$page.txt")
    status=$?
    [ "$status" -eq 0 ] && [ -z "$out" ] || fail "man --warnings $page.6 (status $status): $out"
  done
  for text in "$data" "$launcher" "EXIT STATUS" "vortexroll-levelcheck --solve" "Unable to load picture" \
    "@60@The first corridor@"; do
    grep -qF -- "$text" "$test_dir/vortexroll.txt" || fail "the manual page does not show '$text'"
  done
  for text in "vortexroll-levelcheck --solve FILE" "$data/font.bmp" "EXIT STATUS"; do
    grep -qF -- "$text" "$test_dir/vortexroll-levelcheck.txt" ||
      fail "vortexroll-levelcheck.6 does not show '$text'"
  done
  for text in "vortexroll-levelshot [--map] LEVEL.txt OUT.png" "$data" "EXIT STATUS"; do
    grep -qF -- "$text" "$test_dir/vortexroll-levelshot.txt" ||
      fail "vortexroll-levelshot.6 does not show '$text'"
  done
  for text in "a person finishes this" "$data" "EXIT STATUS"; do
    grep -qF -- "$text" "$test_dir/vortexroll-difficulty.txt" ||
      fail "vortexroll-difficulty.6 does not show '$text'"
  done
  finish
}

# Four PNG sizes and the SVG, each a picture of its size, as make_icon draws them.
icons() {
  again="$test_dir/icons-again"
  rm -rf "$again"
  mkdir -p "$again"
  $emulator "$make_icon" "$data_source/tiles2.bmp" "$again" || fail "make_icon failed"
  for size in 32 48 64 128; do
    png="$icons/${size}x${size}/apps/vortexroll.png"
    got=$(identify -format '%m %wx%h' "$png" 2>&1)
    [ "$got" = "PNG ${size}x${size}" ] || fail "$png is '$got', not a PNG of ${size}x${size}"
    # Corners are clear, the middle is the ball.
    corner=$(convert "$png" -format '%[fx:int(255*p{0,0}.a)]' info: 2>&1)
    [ "$corner" = 0 ] || fail "$png: the corner is not transparent (alpha $corner)"
    middle=$(convert "$png" -format '%[hex:p{w*0.47,h*0.47}]' info: 2>&1)
    case $middle in
      003F9F*) ;;
      *) fail "$png: the middle is $middle, not the ball's 003F9F" ;;
    esac
    cmp -s "$png" "$again/vortexroll-$size.png" || fail "$png differs from a second drawing"
  done
  svg="$icons/scalable/apps/vortexroll.svg"
  cmp -s "$svg" "$again/vortexroll.svg" || fail "$svg differs from a second drawing"
  # Shapes only: an embedded picture would turn blocky when enlarged.
  grep -q '<image\|data:' "$svg" && fail "$svg embeds a picture instead of drawing shapes"
  # librsvg draws SVG icons for the desktops; its drawing must show the ball
  # too, at its own size and enlarged.
  for size in 128 256; do
    if rsvg-convert -w "$size" -h "$size" "$svg" -o "$test_dir/svg-$size.png"; then
      got=$(identify -format '%wx%h' "$test_dir/svg-$size.png" 2>&1)
      [ "$got" = "${size}x$size" ] || fail "$svg draws as $got, not ${size}x$size"
      middle=$(convert "$test_dir/svg-$size.png" -format "%[hex:p{$((size * 47 / 100)),$((size * 47 / 100))}]" info: 2>&1)
      case $middle in
        003F9F*) ;;
        *) fail "$svg at $size px: the middle is $middle, not the ball's 003F9F" ;;
      esac
    else
      fail "rsvg-convert cannot draw $svg at $size px"
    fi
  done
  # The same shapes as the PNG: at 128 px the two differ only in the fine
  # grain of the metal and the edges (RMSE about 0.035 of full scale).
  rmse=$(compare -metric RMSE "$test_dir/svg-128.png" "$icons/128x128/apps/vortexroll.png" null: 2>&1 |
    sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')
  awk -v r="${rmse:-1}" 'BEGIN { exit !(r < 0.06) }' ||
    fail "$svg at 128 px is not the picture of the 128 px PNG (RMSE ${rmse:-unknown})"
  finish
}

# The release files: the metainfo validates and names the desktop entry;
# the version is the same in the tools, the manual pages, the metainfo, the
# news and the Debian changelog; the tools help under their installed names.
release() {
  version=${VORTEX_VERSION:-}
  [ -n "$version" ] && [ -n "$app_id" ] || { fail "VORTEX_VERSION or VORTEX_APP_ID is not set"; finish; }
  out=$(appstreamcli validate --no-net "$metainfo" 2>&1)
  status=$?
  [ "$status" -eq 0 ] || fail "appstreamcli validate (status $status): $out"
  # A clean pass says so and nothing else: warnings would be listed.
  [ "$(echo "$out" | grep -c .)" -eq 1 ] || fail "appstreamcli validate said more than that it passed: $out"
  grep -qF "<id>$app_id</id>" "$metainfo" || fail "the metainfo's id is not $app_id"
  grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app_id.desktop"
  grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"
  for page in vortexroll $tools; do
    grep -q "^\.TH .* \"Vortex Roll $version\" " "$prefix/$mandir/man6/$page.6" ||
      fail "$page.6 does not say version $version"
  done
  for tool in $tools; do
    got=$($emulator "$prefix/$bindir/$tool" --version 2>&1)
    [ "$got" = "$tool (Vortex Roll) $version" ] || fail "$tool --version says '$got'"
    got=$($emulator "$prefix/$bindir/$tool" --help 2>&1)
    status=$?
    [ "$status" -eq 0 ] || fail "$tool --help ended with status $status"
    case $got in
      "Usage: $tool "*) ;;
      *) fail "$tool --help does not start with 'Usage: $tool': $got" ;;
    esac
  done
  source=${VORTEX_SOURCE:-}
  head -n 1 "$source/debian/changelog" | grep -qF "vortexroll ($version-" ||
    fail "debian/changelog's first entry is not for $version"
  grep -q "^## $version " "$source/NEWS.md" || fail "NEWS.md has no entry for $version"
  cmp -s "$source/LICENSE" "$prefix/$datarootdir/doc/vortexroll/LICENSE" || fail "LICENSE is not installed"
  finish
}

# Removes the scratch folder and the note of where it was.
clean() {
  rm -rf "$test_dir" "$state_dir/scratch"
  finish
}

case $step in
  stage | launch | desktop | manual | icons | release | clean) "$step" ;;
  *) echo "unknown step $step"; exit 2 ;;
esac
