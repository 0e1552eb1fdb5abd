#!/usr/bin/env bash
# The game window's full paint at 1920 x 1080 against a plain copy of a
# 1920 x 1080 picture onto a window surface, alternately, PAIRS times
# (default 5) in one process, on a virtual X server, as a player runs it
# (bench/lib.sh). Prints each pair and as its last line the median paint and
# its ratio to the copy's (target: 2.0 or less).
# Run from the project root once the default preset is built (BUILD_DIR picks another build).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BUILD_DIR:-build/default}"
source bench/lib.sh
cmake --build "$build" --target bench_game_paint >/dev/null

folder=$(bench_fresh_folder)
out=$(bench_run_in "$folder" XDG_DATA_HOME="$folder/data" "$root/$build/bench/bench_game_paint" \
  "${PAIRS:-5}" 2>"$bench_dir/program.err") || {
  echo "bench: the program failed; its last words:" >&2
  tail -n 5 "$bench_dir/program.err" >&2
  exit 1
}
sed '$d' <<<"$out"
tail -n 1 <<<"$out" | awk '{ printf "game window repaint: %d us (%.2f of a bare copy)\n", $1, $3 }'
