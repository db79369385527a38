#!/bin/sh
# The game's frames under sdl12-compat (SDL 1.2's interface over SDL 2, the
# SDL 1.2 of Debian 13 and later distributions) are those under classic
# SDL 1.2: vortexroll_script plays the scripted game (frames-script.sh) on
# its virtual clock with the dummy driver, once with the system's library
# and once with Debian 12's side-by-side libsdl1.2-compat selected by
# LD_LIBRARY_PATH, and every frame's digest must be the same.
# Usage: sdl12-compat-test.sh SCRIPT_TOOL DATA_DIR WORK_DIR
# Exit status 0 passed, 1 a check failed, 77 no sdl12-compat here.
set -u
tool=$1 data=$2 work=$3
CHECKS_NAME=sdl12-compat
. "$(dirname "$0")/checks.sh"
mkdir -p "$work" || exit 1
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# SDL 2 keeps a few things it never frees; only its libraries are excused
# when the tool is built with the sanitizers.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/../lsan.supp:print_suppressions=0"

# The SDL 1.2 library file the tool loads, as the dynamic loader finds it.
loaded_sdl() {
  ldd "$tool" | sed -n 's/^[[:space:]]*libSDL-1\.2\.so\.0 => \(\/[^ ]*\) .*/\1/p'
}
system_lib=$(loaded_sdl)
compat_dir=$(dirname "$system_lib")/sdl12-compat
if ! grep -q SDL12COMPAT_WINDOW_SCALING "$compat_dir/libSDL-1.2.so.0" 2>/dev/null; then
  echo "sdl12-compat: skipped: no side-by-side sdl12-compat in $compat_dir (tools/setup-deps.sh test installs libsdl1.2-compat)"
  exit 77
fi
if grep -q SDL12COMPAT_WINDOW_SCALING "$system_lib"; then
  echo "sdl12-compat: skipped: the system's SDL 1.2 is sdl12-compat itself, so there is no classic one to compare with"
  exit 77
fi

sh "$(dirname "$0")/frames-script.sh" >"$work/frames.script"
"$tool" "$data" "$work/frames.script" >"$work/frames.classic.txt" 2>"$work/classic.err"
classic=$?
LD_LIBRARY_PATH="$compat_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export LD_LIBRARY_PATH
compat_lib=$(loaded_sdl)
echo "sdl12-compat: classic $(readlink -f "$system_lib"), compat $(readlink -f "$compat_lib")"
check "LD_LIBRARY_PATH selects sdl12-compat for the tool" [ "$compat_lib" = "$compat_dir/libSDL-1.2.so.0" ]
"$tool" "$data" "$work/frames.script" >"$work/frames.compat.txt" 2>"$work/compat.err"
compat=$?
check "the scripted game plays to its Escape under classic SDL 1.2 (status $classic)" \
  sh -c "[ $classic -eq 0 ] && [ \"\$(tail -n 1 '$work/frames.classic.txt')\" = quit ]"
check "... and under sdl12-compat (status $compat)" \
  sh -c "[ $compat -eq 0 ] && [ \"\$(tail -n 1 '$work/frames.compat.txt')\" = quit ]"
frames=$(grep -c '^[0-9]' "$work/frames.classic.txt")
# The first frame that differs, or nothing.
first=$(diff "$work/frames.classic.txt" "$work/frames.compat.txt" | sed -n 's/^< //p' | head -n 1)
check "all $frames frames' digests are the same under both${first:+ (first difference: frame $first)}" \
  cmp -s "$work/frames.classic.txt" "$work/frames.compat.txt"
finish
