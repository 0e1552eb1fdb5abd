#!/usr/bin/env bash
# Round trip of window.external.getNewMsg() from a page to the script object
# and back, on the real web engine, against the engine's own floor for a
# synchronous call: a plain page calling prompt() answered at once by its
# page object. One process holds both pages; after a warm-up, PAIRS times
# (default 10) each makes ten batches of 100 calls, the two in turn, on a
# virtual X server, as a player runs it (bench/lib.sh). A process keeps its
# threads where the system first put them, which moves its ratio more than
# its pairs do: RUNS processes (default 9) each give the median of their
# pairs' ratios. Prints each process's medians and ratio, then as its last
# line the median call and the median of the processes' ratios (target: 1.10
# or less).
# Run from the project root once the default preset is built (BUILD_DIR picks another build).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BUILD_DIR:-build/default}"
runs="${RUNS:-9}"
source bench/lib.sh
cmake --build "$build" --target bench_bridge >/dev/null

calls=()
ratios=()
for run in $(seq "$runs"); do
  out=$(bench_program_output bench_bridge "${PAIRS:-10}") || exit 1
  read -r call bare ratio <<<"$(tail -n 1 <<<"$out")"
  calls+=("$call")
  ratios+=("$ratio")
  printf 'process %d: bridge %d us, bare prompt %d us (%.2f)\n' "$run" "$call" "$bare" "$ratio"
done
printf 'bridge call: %.0f us (%.2f of the bare prompt)\n' "$(bench_median "${calls[@]}")" \
  "$(bench_median "${ratios[@]}")"
