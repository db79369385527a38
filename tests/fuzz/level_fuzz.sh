#!/bin/sh
# Runs the level fuzzer: tests/fuzz/level_fuzz.sh FUZZER WORKDIR [SECONDS]
# Seeds it with the level fixtures, the fuzz regressions and the shipped
# levels (data/level*.txt, when there are any); new finds stay in
# WORKDIR/corpus, crashing inputs land in WORKDIR/artifacts.
set -eu
seconds=${3:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
# Absolute paths, so that the fuzzer can be started from anywhere.
mkdir -p "$2/seeds" "$2/corpus" "$2/artifacts"
work=$(cd "$2" && pwd)
fuzzer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
for f in "$root"/tests/fixtures/levels/* "$root"/tests/fuzz/regressions/* "$root"/data/level*.txt; do
    [ -f "$f" ] && cp "$f" "$work/seeds/$(basename "$(dirname "$f")")_$(basename "$f")"
done

# One process at low priority: the machine is shared. Inputs up to 20000
# bytes can describe maps above the cell limit, so the fallback is fuzzed too.
exec nice -n 10 "$fuzzer" "$work/corpus" "$work/seeds" \
    -max_total_time="$seconds" -max_len=20000 -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1
