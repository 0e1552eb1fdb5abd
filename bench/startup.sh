#!/usr/bin/env bash
# Start to login: from process start to the login page's load event, for the
# client (its update check included) and for a bare QWebEngineView showing
# the same page at the login browser's size (bench_bare_view). The page tells
# vexlin-operator when it has loaded; the operator's request log keeps the
# time. PAIRS runs of each (default 5), alternately, each from a fresh folder
# and web profile, on a virtual X server, as a player runs them (bench/lib.sh).
# Prints each pair, then the medians, and as its last line the ratio of the
# medians (target: 1.15 or less).
# Run from the project root once the default preset is built (BUILD_DIR picks another build).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BUILD_DIR:-build/default}"
pairs="${PAIRS:-5}"
source bench/lib.sh
cmake --build "$build" --target vexlin vexlin-operator bench_bare_view >/dev/null

bench_start_operator
login="$BENCH_OPERATOR/mini/qv/login.php"

# Milliseconds from launching the command that follows in a fresh folder to
# the next load of the login page.
time_to_login() {
  local folder seen start loaded pid
  folder=$(bench_fresh_folder)
  seen=$(bench_loads)
  start=$(date +%s%3N)
  (bench_run_in "$folder" XDG_DATA_HOME="$folder/data" "$@" >/dev/null 2>&1) &
  pid=$!
  bench_wait_for_load "$seen"
  loaded=$(bench_last_load_ms)
  bench_stop "$pid"
  echo $((loaded - start))
}

client=()
bare=()
for pair in $(seq "$pairs"); do
  client+=("$(time_to_login ./vexlin)")
  bare+=("$(time_to_login "$root/$build/bench/bench_bare_view" "$login" 602x470)")
  printf 'pair %d: client %d ms, bare view %d ms\n' "$pair" "${client[-1]}" "${bare[-1]}"
done
client_median=$(bench_median "${client[@]}")
bare_median=$(bench_median "${bare[@]}")
printf 'medians: client %s ms, bare view %s ms\n' "$client_median" "$bare_median"
awk -v c="$client_median" -v b="$bare_median" 'BEGIN { printf "start to login: %.2f\n", c / b }'
