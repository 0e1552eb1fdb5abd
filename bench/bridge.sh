#!/usr/bin/env bash
# Round trip of window.external.getNewMsg() from a page to the script object
# and back, on the real web engine, against the engine's own floor for a
# synchronous call: a bare page calling prompt() answered at once by its page
# object (bench_bridge --bare). Each run loads a page that makes 100 warm-up
# calls and then 1,000, in a fresh process; PAIRS runs of each (default 5),
# alternately, on a virtual X server, as a player runs them (bench/lib.sh).
# Prints each pair's median calls, then as its last line the median call and
# its ratio to the bare prompt's (target: 1.10 or less).
# Run from the project root once the default preset is built (BUILD_DIR picks another build).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BUILD_DIR:-build/default}"
pairs="${PAIRS:-5}"
source bench/lib.sh
cmake --build "$build" --target bench_bridge >/dev/null

# The median call of one run, in microseconds.
median_call() {
  local folder
  folder=$(bench_fresh_folder)
  (bench_run_in "$folder" XDG_DATA_HOME="$folder/data" "$root/$build/bench/bench_bridge" "$@" 2>/dev/null)
}

client=()
bare=()
for pair in $(seq "$pairs"); do
  client+=("$(median_call)")
  bare+=("$(median_call --bare)")
  printf 'pair %d: bridge %s us, bare prompt %s us\n' "$pair" "${client[-1]}" "${bare[-1]}"
done
client_median=$(bench_median "${client[@]}")
bare_median=$(bench_median "${bare[@]}")
awk -v c="$client_median" -v b="$bare_median" \
  'BEGIN { printf "bridge call: %.0f us (%.2f of the bare prompt)\n", c, c / b }'
