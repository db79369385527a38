#!/bin/sh
# Runs the picture fuzzer: tests/fuzz/picture_fuzz.sh FUZZER WORKDIR [SECONDS]
# Seeds it with the shipped pictures and the crafted and found inputs of
# tests/fuzz/pictures/; new finds stay in WORKDIR/corpus, crashing inputs
# land in WORKDIR/artifacts.
set -eu
seconds=${3:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$2/seeds" "$2/corpus" "$2/artifacts"
work=$(cd "$2" && pwd)
for f in "$root"/data/*.bmp "$root"/tests/fuzz/pictures/*; do
    [ -f "$f" ] && cp "$f" "$work/seeds/$(basename "$f")"
done

# One process at low priority: the machine is shared. The largest shipped
# picture is 262 kB; inputs may grow a little past it. No single allocation
# may pass 80 MB: the largest picture the game loads takes 64 MiB converted,
# so a bigger request means SDL was let near a header it reads otherwise.
exec nice -n 10 "$1" "$work/corpus" "$work/seeds" \
    -max_total_time="$seconds" -max_len=300000 -timeout=20 -rss_limit_mb=2048 \
    -malloc_limit_mb=80 -artifact_prefix="$work/artifacts/" -print_final_stats=1
