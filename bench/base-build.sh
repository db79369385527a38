# Sourced by the bench scripts to measure an earlier revision side by side
# with the working tree: base_source REV extracts REV's tracked files (git
# archive) into build-base-REV/src beside the sources, once, and prints that
# folder. Needs SRC set to the sources.
base_source() {
  local rev dir
  rev=$(git -C "$SRC" rev-parse --short "$1^{commit}") || { echo "bench: no revision '$1'" >&2; return 1; }
  dir=$SRC/build-base-$rev/src
  if [ ! -f "$dir/CMakeLists.txt" ]; then
    rm -rf "$dir.new"
    mkdir -p "$dir.new"
    git -C "$SRC" archive "$rev" | tar -x -C "$dir.new"
    mv "$dir.new" "$dir"
  fi
  echo "$dir"
}
