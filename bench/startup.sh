#!/usr/bin/env bash
# Start to login: from process start to the login on the screen, for the
# client (its update check included) and for a bare QWebEngineView showing
# the same page at the login browser's size (bench_bare_view), and beside
# them the WebKitGTK peer (bench_webkit_view) showing it the same way, all
# through a proxy in front of the operator (bench_delay_proxy) that holds
# every read in each direction DELAYS milliseconds (default "0 50 150"), as a
# distant network holds each packet: a round trip costs twice the delay, a
# TLS handshake its own round trips. With TLS=1 the operator answers over
# HTTPS, with the build's test authority, which all trust (the peer through
# the system's store: bench_trust_system_store). The login is on the screen
# once the window that shows it is mapped and its page has loaded, whichever
# comes later: the client's login layer (the start-up window of the login's
# size that has an owner) and the picture it lies over, a bare view's one
# window. The page tells vexlin-operator when it has loaded; the operator's
# request log keeps the time; bench_window_maps tells when windows are
# mapped. For each delay, PAIRS runs of each (default 15), in turn, each from
# a fresh folder and web profile, on a virtual X server, as a player runs
# them (bench/lib.sh). Prints each run: the login on the screen, the page's
# load and the first picture (the client's update picture mapped; a bare
# view's page's first paint); for each delay the medians and the ratio of
# the client's to the bare Qt view's and to the peer's, with the spread of
# the pairs' own ratios (their middle half), the same for the first picture,
# and where the last runs went (their requests as the operator answered
# them); as its last line the ratio to the bare Qt view at each delay
# (target: 1.10 or less at each), and to the peer.
# Run from the project root once the default preset is built (BUILD_DIR picks
# another build); PEER (bench/lib.sh) chooses whether the peer runs.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BUILD_DIR:-build/default}"
pairs="${PAIRS:-15}"
read -r -a delays <<<"${DELAYS:-0 50 150}"
source bench/lib.sh
peer=
targets=(vexlin vexlin-operator bench_bare_view bench_delay_proxy bench_window_maps)
if bench_peer_built; then
  peer=bench_webkit_view
  targets+=("$peer")
fi
cmake --build "$build" --target "${targets[@]}" >/dev/null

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

# When the window that shows the login was on the screen, in milliseconds
# since the epoch, from the run's windows ("map MS WINDOW SIZE OWNER" and
# "size MS WINDOW SIZE"); false while it is not. For the client ($1 client):
# its login layer, the window with an owner that takes the login's size, at
# that size, and its owner, the picture it lies over, mapped; the three may
# come in any order, and the toolkit sizes a window after it maps it. For a
# bare view: its first window mapped.
login_window_ms() {
  awk -v side="$1" '
    function later(a, b) { return a > b ? a : b }
    side != "client" && $1 == "map" { print $2; found = 1; exit }
    $1 == "map" { mapped[$3] = $2; owner[$3] = $5 }
    $4 == "1010x643" && !($3 in sized) { sized[$3] = $2 }
    END {
      if (found) exit 0
      for (window in sized) {
        if (!(window in mapped) || !owner[window] || !(owner[window] in mapped)) continue
        print later(later(mapped[window], sized[window]), mapped[owner[window]])
        exit 0
      }
      exit 1
    }' "$bench_dir/maps"
}

# The first picture on the screen, in milliseconds since the epoch; false
# while there is none: the client's first window mapped (the update
# picture), a bare view's page's first paint.
first_picture_ms() {
  if [ "$1" = client ]; then
    awk '$1 == "map" { print $2; found = 1; exit } END { exit !found }' "$bench_dir/maps"
  else
    sed -n 's/^first paint //p' "$bench_dir/run.out" | grep .
  fi
}

# "SHOWN LOADED PICTURE": milliseconds from launching the command that
# follows $1 (client or view) in a fresh folder to the login on the screen
# (its window mapped and its page loaded, whichever came later), to the
# page's next load, and to the first picture. Keeps the operator's log lines
# of the run in $bench_dir/run-requests, and its start in run-start.
time_to_login() {
  local side=$1 folder seen lines start loaded window picture pid watcher
  shift
  folder=$(bench_fresh_folder)
  seen=$(bench_loads)
  lines=$(wc -l <"$BENCH_LOG")
  : >"$bench_dir/run.out"
  "$build/bench/bench_window_maps" >"$bench_dir/maps" &
  watcher=$!
  until grep -q watching "$bench_dir/maps"; do sleep 0.01; done
  start=$(date +%s%3N)
  (bench_run_in "$folder" XDG_DATA_HOME="$folder/data" "$@" >"$bench_dir/run.out" \
    2>"$bench_dir/run.err") &
  pid=$!
  bench_wait_for_load "$seen"
  loaded=$(bench_last_load_ms)
  # The window may be mapped after the load, and a page may paint first after it.
  bench_wait_for login_window_ms "$side" >/dev/null || true
  bench_wait_for first_picture_ms "$side" >/dev/null || true
  bench_stop "$pid"
  bench_stop "$watcher"
  window=$(login_window_ms "$side") || { echo "bench: the login's window never came" >&2 && exit 1; }
  picture=$(first_picture_ms "$side") || { echo "bench: no first picture" >&2 && exit 1; }
  tail -n +"$((lines + 1))" "$BENCH_LOG" >"$bench_dir/run-requests"
  echo "$start" >"$bench_dir/run-start"
  echo "$(($((window > loaded ? window : loaded)) - start)) $((loaded - start)) $((picture - start))"
}

# The first and third quartiles of the numbers given, "Q1..Q3".
quartiles() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { printf "%.2f..%.2f", v[int((NR + 3) / 4)], v[int((3 * NR + 3) / 4)] }'
}

# time_to_login, or the end of the benchmark with the program's last words.
timed_run() {
  (time_to_login "$@") || {
    echo "bench: $* did not show the login; its last words:" >&2
    tail -n 5 "$bench_dir/run.err" >&2
    exit 1
  }
}

ratio() { awk -v c="$1" -v b="$2" 'BEGIN { printf "%.2f", c / b }'; }

# The requests of the last run of $1 (client, bare, peer), each at the time
# the operator answered it, in milliseconds from the run's start.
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

# Runs the side $1 (client, bare, peer) once with the command that follows
# timed_run's side word; appends its times to the arrays NAME_shown,
# NAME_loaded and NAME_picture, and keeps its requests as NAME-requests.
run_side() {
  local name=$1 times shown loaded picture
  shift
  times=$(timed_run "$@") || exit 1
  read -r shown loaded picture <<<"$times"
  declare -n shown_list="${name}_shown" loaded_list="${name}_loaded" picture_list="${name}_picture"
  shown_list+=("$shown") loaded_list+=("$loaded") picture_list+=("$picture")
  cp "$bench_dir/run-requests" "$bench_dir/$name-requests"
  cp "$bench_dir/run-start" "$bench_dir/$name-start"
}

# The client's ratio to the side $2 for the times NAME ($1: shown or
# picture): "RATIO (pairs Q1..Q3)", the ratio of the medians and the spread
# of the pairs' own ratios.
client_ratio() {
  local -n client_list="client_$1" other_list="$2_$1"
  local pair ratios=()
  for pair in "${!client_list[@]}"; do
    ratios+=("$(ratio "${client_list[pair]}" "${other_list[pair]}")")
  done
  printf '%s (pairs %s)' "$(ratio "$(bench_median "${client_list[@]}")" \
    "$(bench_median "${other_list[@]}")")" "$(quartiles "${ratios[@]}")"
}

# The medians of the side $2's times NAME ($1), in milliseconds.
median_of() {
  local -n list="$2_$1"
  bench_median "${list[@]}"
}

# The ratio of the client's median to the side $1's, to the login on the screen.
ratio_to() { ratio "$(median_of shown client)" "$(median_of shown "$1")"; }

scheme=HTTP
if [ "${TLS:-0}" = 1 ]; then
  scheme=HTTPS
  bench_start_operator --tls-cert "$build/tls/server.pem" --tls-key "$build/tls/server-key.pem"
  bench_trust "$build/tls/ca.pem" || { echo "bench: the test authority is not trusted" >&2; exit 1; }
  if [ -n "$peer" ] && ! bench_trust_system_store "$build/tls/ca.pem"; then
    echo "bench: the peer trusts the system's store alone, laid over as root: no peer here" >&2
    peer=
  fi
else
  bench_start_operator
fi
echo "over $scheme, through a proxy holding each read the delay in each direction"
bare_view=$(bench_program bench_bare_view)
[ -z "$peer" ] || peer_view=$(bench_program "$peer")
summary=
peer_summary=
for delay in "${delays[@]}"; do
  start_proxy "$delay"
  login="$PROXY_URL/mini/qv/login.php"
  client_shown=() client_loaded=() client_picture=()
  bare_shown=() bare_loaded=() bare_picture=()
  peer_shown=() peer_loaded=() peer_picture=()
  for pair in $(seq "$pairs"); do
    run_side client client ./vexlin
    run_side bare view "$bare_view" "$login" 602x470
    line="client ${client_shown[-1]} ms (loaded ${client_loaded[-1]}, picture ${client_picture[-1]})"
    line+=", bare view ${bare_shown[-1]} ms (loaded ${bare_loaded[-1]}, first paint ${bare_picture[-1]})"
    if [ -n "$peer" ]; then
      BENCH_STORE="${BENCH_SYSTEM_STORE:-}" run_side peer view "$peer_view" "$login" 602x470
      line+=", peer ${peer_shown[-1]} ms (loaded ${peer_loaded[-1]}, first paint ${peer_picture[-1]})"
    fi
    echo "delay $delay ms, pair $pair, the login on the screen: $line"
  done
  for what in shown picture; do
    title="login on the screen"
    [ "$what" = shown ] || title="first picture"
    line="client $(median_of "$what" client) ms, bare view $(median_of "$what" bare) ms: "
    line+=$(client_ratio "$what" bare)
    [ -z "$peer" ] ||
      line+="; peer $(median_of "$what" peer) ms: $(client_ratio "$what" peer)"
    echo "delay $delay ms: medians, $title: $line"
  done
  echo "delay $delay ms: medians, page loaded: client $(median_of loaded client) ms," \
    "bare view $(median_of loaded bare) ms${peer:+, peer $(median_of loaded peer) ms}"
  echo "delay $delay ms: the last pair's requests, as the operator answered them; the client:"
  show_requests client
  echo "the bare view:"
  show_requests bare
  if [ -n "$peer" ]; then
    echo "the peer:"
    show_requests peer
  fi
  summary+="${summary:+, }$(ratio_to bare) at $delay ms"
  [ -z "$peer" ] || peer_summary+="${peer_summary:+, }$(ratio_to peer)"
done
echo "start to login on the screen over $scheme: $summary${peer:+ (of the WebKitGTK peer: $peer_summary)}"
