#!/usr/bin/env bash
# Start to login: from process start to the login page's load event, for the
# client (its update check included) and for a bare QWebEngineView showing
# the same page at the login browser's size (bench_bare_view), with every
# answer of the operator held DELAYS milliseconds (default "0 50 150"), as a
# distant server holds them. The page tells vexlin-operator when it has
# loaded; the operator's request log keeps the time. For each delay, PAIRS
# runs of each (default 15), alternately, each from a fresh folder and web
# profile, on a virtual X server, as a player runs them (bench/lib.sh).
# Prints each pair, then for each delay the medians, the ratio of the medians
# and the spread of the pairs' own ratios (their middle half), and as its
# last line the ratio at each delay (target: 1.15 or less at each).
# Run from the project root once the default preset is built (BUILD_DIR picks another build).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BUILD_DIR:-build/default}"
pairs="${PAIRS:-15}"
read -r -a delays <<<"${DELAYS:-0 50 150}"
source bench/lib.sh
cmake --build "$build" --target vexlin vexlin-operator bench_bare_view >/dev/null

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

# The first and third quartiles of the numbers given, "Q1..Q3".
quartiles() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { printf "%.2f..%.2f", v[int((NR + 3) / 4)], v[int((3 * NR + 3) / 4)] }'
}

bare_view=$(bench_program bench_bare_view)
summary=
for delay in "${delays[@]}"; do
  [ -z "${OPERATOR_PID:-}" ] || kill "$OPERATOR_PID"
  bench_start_operator --reply-delay "$delay"
  login="$BENCH_OPERATOR/mini/qv/login.php"
  client=()
  bare=()
  ratios=()
  for pair in $(seq "$pairs"); do
    client+=("$(time_to_login ./vexlin)")
    bare+=("$(time_to_login "$bare_view" "$login" 602x470)")
    ratios+=("$(awk -v c="${client[-1]}" -v b="${bare[-1]}" 'BEGIN { printf "%.3f", c / b }')")
    printf 'delay %d ms, pair %d: client %d ms, bare view %d ms\n' "$delay" "$pair" "${client[-1]}" \
      "${bare[-1]}"
  done
  client_median=$(bench_median "${client[@]}")
  bare_median=$(bench_median "${bare[@]}")
  ratio=$(awk -v c="$client_median" -v b="$bare_median" 'BEGIN { printf "%.2f", c / b }')
  printf 'delay %d ms: medians client %s ms, bare view %s ms: %s (pairs %s)\n' "$delay" \
    "$client_median" "$bare_median" "$ratio" "$(quartiles "${ratios[@]}")"
  summary+="${summary:+, }$ratio at $delay ms"
done
echo "start to login: $summary"
