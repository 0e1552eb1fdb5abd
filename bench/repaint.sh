#!/usr/bin/env bash
# The game window's full paint at 1920 x 1080 against a plain copy of a
# 1920 x 1080 picture onto a window surface, alternately, PAIRS times
# (default 5) in one process, on a virtual X server, as a player runs it
# (bench/lib.sh). Prints each pair and as its last line the median paint and
# its ratio to the copy's (target: 1.5 or less).
# Run from the project root once the default preset is built (BUILD_DIR picks another build).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BUILD_DIR:-build/default}"
source bench/lib.sh
cmake --build "$build" --target bench_game_paint >/dev/null

bench_run_pairs bench_game_paint "game window repaint: %d us (%.2f of a bare copy)\n"
