#!/usr/bin/env bash
# Round trip of window.external.getNewMsg() from a page to the script object
# and back, on the real web engine, against the engine's own floor for a
# synchronous call: a plain page calling prompt() answered at once by its
# page object. One process holds both pages; each makes a batch of 500 calls
# in turn, PAIRS times (default 5), after a warm-up batch of each, on a
# virtual X server, as a player runs it (bench/lib.sh). Prints each pair's
# medians, then as its last line the median call and its ratio to the bare
# prompt's (target: 1.10 or less).
# Run from the project root once the default preset is built (BUILD_DIR picks another build).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BUILD_DIR:-build/default}"
source bench/lib.sh
cmake --build "$build" --target bench_bridge >/dev/null

bench_run_pairs bench_bridge "bridge call: %d us (%.2f of the bare prompt)\n"
