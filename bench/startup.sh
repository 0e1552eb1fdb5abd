#!/usr/bin/env bash
# Start to login: from process start to the login page's load event, for the
# client (its update check included) and for a bare QWebEngineView showing
# the same page at the login browser's size (bench_bare_view), both through a
# proxy in front of the operator (bench_delay_proxy) that holds every read in
# each direction DELAYS milliseconds (default "0 50 150"), as a distant
# network holds each packet: a round trip costs twice the delay, a TLS
# handshake its own round trips. With TLS=1 the operator answers over HTTPS,
# with the build's test authority, which both trust. The page tells
# vexlin-operator when it has loaded; the operator's request log keeps the
# time. For each delay, PAIRS runs of each (default 15), alternately, each
# from a fresh folder and web profile, on a virtual X server, as a player runs
# them (bench/lib.sh). Prints each pair, with the time to the first picture
# on the screen (the client's update picture mapped; the bare view's page's
# first paint); for each delay the medians, the ratio of the medians and the
# spread of the pairs' own ratios (their middle half), the same for the first
# picture, and where the last pair's starts went (their requests as the
# operator answered them); as its last line the ratio at each delay (target:
# 1.15 or less at each).
# Run from the project root once the default preset is built (BUILD_DIR picks another build).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BUILD_DIR:-build/default}"
pairs="${PAIRS:-15}"
read -r -a delays <<<"${DELAYS:-0 50 150}"
source bench/lib.sh
cmake --build "$build" --target vexlin vexlin-operator bench_bare_view bench_delay_proxy \
  bench_first_map >/dev/null

proxy_pid=
# Starts the proxy in front of the operator with the delay $1 and points the
# client's hosts at it; sets PROXY_URL.
start_proxy() {
  [ -z "$proxy_pid" ] || kill "$proxy_pid"
  "$build/bench/bench_delay_proxy" "${BENCH_OPERATOR##*:}" "$1" >"$bench_dir/proxy.out" &
  proxy_pid=$!
  bench_pids+=("$proxy_pid")
  for _ in $(seq 200); do
    grep -q 'listening on' "$bench_dir/proxy.out" && break
    sleep 0.05
  done
  PROXY_URL="${BENCH_OPERATOR%:*}:$(sed -n 's/listening on //p' "$bench_dir/proxy.out")"
  export VEXLIN_ADMIN_HOST="$PROXY_URL" VEXLIN_RESOURCE_HOST="$PROXY_URL"
  export VEXLIN_PORTAL_HOST="$PROXY_URL" VEXLIN_API_HOST="$PROXY_URL"
}

# "LOGIN PICTURE": milliseconds from launching the command that follows in
# a fresh folder to the next load of the login page, and to its first
# picture: the first window mapped on the screen, or with the first word
# "paint", the first paint the program reports. Keeps the operator's log
# lines of the run in $bench_dir/run-requests, and its start in run-start.
time_to_login() {
  local picture=map folder seen lines start loaded pid watcher shown
  [ "$1" != paint ] || { picture=paint; shift; }
  folder=$(bench_fresh_folder)
  seen=$(bench_loads)
  lines=$(wc -l <"$BENCH_LOG")
  : >"$bench_dir/watch.out"
  if [ "$picture" = map ]; then
    "$build/bench/bench_first_map" >"$bench_dir/watch.out" &
    watcher=$!
    until grep -q watching "$bench_dir/watch.out"; do sleep 0.01; done
  fi
  start=$(date +%s%3N)
  (bench_run_in "$folder" XDG_DATA_HOME="$folder/data" "$@" >"$bench_dir/run.out" \
    2>"$bench_dir/run.err") &
  pid=$!
  bench_wait_for_load "$seen"
  loaded=$(bench_last_load_ms)
  # A page may paint first after its load event.
  for _ in $(seq 100); do
    [ "$picture" = map ] || grep -q '^first paint' "$bench_dir/run.out" && break
    sleep 0.05
  done
  bench_stop "$pid"
  if [ "$picture" = map ]; then
    kill "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
    shown=$(sed -n 's/^first map //p' "$bench_dir/watch.out")
  else
    shown=$(sed -n 's/^first paint //p' "$bench_dir/run.out")
  fi
  tail -n +"$((lines + 1))" "$BENCH_LOG" >"$bench_dir/run-requests"
  echo "$start" >"$bench_dir/run-start"
  echo "$((loaded - start)) $((${shown:-$start} - start))"
}

# The first and third quartiles of the numbers given, "Q1..Q3".
quartiles() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { printf "%.2f..%.2f", v[int((NR + 3) / 4)], v[int((3 * NR + 3) / 4)] }'
}

# time_to_login, or the end of the benchmark with the program's last words.
timed_run() {
  (time_to_login "$@") || {
    echo "bench: $* did not load the login page; its last words:" >&2
    tail -n 5 "$bench_dir/run.err" >&2
    exit 1
  }
}

ratio() { awk -v c="$1" -v b="$2" 'BEGIN { printf "%.2f", c / b }'; }

# The requests of the last run of $1 (client, bare), each at the time the
# operator answered it, in milliseconds from the run's start.
show_requests() {
  local line time target start
  start=$(cat "$bench_dir/$1-start")
  while read -r line; do
    time=${line#*\"time\":\"}
    target=${line#*\"target\":\"}
    time=${time%%\"*}
    target=${target%%\"*}
    printf '  %6d ms  %s\n' $(($(date -d "$time" +%s%3N) - start)) "${target%%\?*}"
  done <"$bench_dir/$1-requests"
}

scheme=HTTP
if [ "${TLS:-0}" = 1 ]; then
  scheme=HTTPS
  bench_start_operator --tls-cert "$build/tls/server.pem" --tls-key "$build/tls/server-key.pem"
  bench_trust "$build/tls/ca.pem" || { echo "bench: the test authority is not trusted" >&2; exit 1; }
else
  bench_start_operator
fi
echo "over $scheme, through a proxy holding each read the delay in each direction"
bare_view=$(bench_program bench_bare_view)
summary=
for delay in "${delays[@]}"; do
  start_proxy "$delay"
  login="$PROXY_URL/mini/qv/login.php"
  client=() bare=() ratios=() client_shown=() bare_shown=() shown_ratios=()
  for pair in $(seq "$pairs"); do
    times=$(timed_run ./vexlin) || exit 1
    read -r login_ms shown_ms <<<"$times"
    client+=("$login_ms") client_shown+=("$shown_ms")
    cp "$bench_dir/run-requests" "$bench_dir/client-requests"
    cp "$bench_dir/run-start" "$bench_dir/client-start"
    times=$(timed_run paint "$bare_view" "$login" 602x470) || exit 1
    read -r login_ms shown_ms <<<"$times"
    cp "$bench_dir/run-requests" "$bench_dir/bare-requests"
    cp "$bench_dir/run-start" "$bench_dir/bare-start"
    bare+=("$login_ms") bare_shown+=("$shown_ms")
    ratios+=("$(ratio "${client[-1]}" "${bare[-1]}")")
    shown_ratios+=("$(ratio "${client_shown[-1]}" "${bare_shown[-1]}")")
    printf 'delay %d ms, pair %d: client %d ms (picture %d ms), bare view %d ms (first paint %d ms)\n' \
      "$delay" "$pair" "${client[-1]}" "${client_shown[-1]}" "${bare[-1]}" "${bare_shown[-1]}"
  done
  client_median=$(bench_median "${client[@]}")
  bare_median=$(bench_median "${bare[@]}")
  printf 'delay %d ms: medians client %s ms, bare view %s ms: %s (pairs %s)\n' "$delay" \
    "$client_median" "$bare_median" "$(ratio "$client_median" "$bare_median")" \
    "$(quartiles "${ratios[@]}")"
  printf 'delay %d ms: first picture: client %s ms, bare view %s ms: %s (pairs %s)\n' "$delay" \
    "$(bench_median "${client_shown[@]}")" "$(bench_median "${bare_shown[@]}")" \
    "$(ratio "$(bench_median "${client_shown[@]}")" "$(bench_median "${bare_shown[@]}")")" \
    "$(quartiles "${shown_ratios[@]}")"
  echo "delay $delay ms: the last pair's requests, as the operator answered them; the client:"
  show_requests client
  echo "the bare view:"
  show_requests bare
  summary+="${summary:+, }$(ratio "$client_median" "$bare_median") at $delay ms"
done
echo "start to login over $scheme: $summary"
