#!/usr/bin/env bash
# CPU in game: what the client's whole process tree (the web engine's helpers
# included, and those that ended, through their parents' counts of waited-for
# children) and the X server spend while the game page animates in the game
# window, against a bare QWebEngineView (bench_bare_view) showing the game
# page at the game browser's size, both drawing as the client chooses on the
# machine, as a player runs them (bench/lib.sh). The page tells the operator
# every ten seconds how many frames it has drawn (its animation-frame
# callbacks), so that a run that draws fewer frames does not look cheaper:
# the figure is the CPU per frame. Each run settles SETTLE seconds (default
# 5), then is measured for SECONDS_RUN seconds (default 60, at least 25);
# the client's run then hides the game with the boss key and is measured
# BOSS_SECONDS more (default 10). PAIRS runs of each (default 3),
# alternately. Prints each pair; the medians of the CPU (cores busy) and of
# the frames a second; the line for while the boss key hides the game,
# against the bare view showing it; and as its last line the client's CPU
# per frame and its ratio to the bare view's (target: 1.05 or less).
# Run from the project root once the default preset is built (BUILD_DIR picks another build).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BUILD_DIR:-build/default}"
pairs="${PAIRS:-3}"
settle="${SETTLE:-5}"
seconds="${SECONDS_RUN:-60}"
boss_seconds="${BOSS_SECONDS:-10}"
if [ "$seconds" -lt 25 ]; then
  echo "bench: SECONDS_RUN is 25 or more: the page tells its frames every ten seconds" >&2
  exit 2
fi
source bench/lib.sh
cmake --build "$build" --target vexlin vexlin-operator bench_bare_view >/dev/null

# The game browser's size in the game window the client shows on this screen.
game_size=1916x1041
ticks=$(getconf CLK_TCK)

# Ends the benchmark when a run in the folder $1 did not show the game, with
# the last lines of the client's log there, if any.
no_game() {
  echo "bench: the game page was not loaded; the client's log ends:" >&2
  iconv -f GBK -t UTF-8 "$1/Vexlin.log" 2>/dev/null | tail -n 8 >&2
  exit 1
}

# The X server this benchmark runs on.
x_server() {
  local pid
  for pid in $(pgrep -x Xvfb); do
    tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qw -- "${DISPLAY%.*}" && { echo "$pid"; return; }
  done
}
xserver_pid=$(x_server)
[ -n "$xserver_pid" ] || { echo "bench: no X server found for $DISPLAY" >&2; exit 1; }

# Clock ticks a process and its waited-for children have run.
process_ticks() {
  awk '{ sub(/^.*\) /, ""); print $12 + $13 + $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0
}

# Clock ticks the tree of $1 and the X server have run: the processes alive,
# with the children they have waited for.
tree_ticks() {
  local pid total
  total=$(process_ticks "$xserver_pid")
  for pid in $(bench_tree "$1"); do total=$((total + $(process_ticks "$pid"))); done
  echo "$total"
}

# The frames the game page has told since the log line $1, "MS FRAMES" a line.
frame_reports() {
  tail -n +"$(($1 + 1))" "$BENCH_LOG" | grep '"target":"/frames?n=' |
    sed 's/.*"target":"\/frames?n=\([0-9]*\)".*"time":"\([^"]*\)".*/\2 \1/;
         s/.*"time":"\([^"]*\)".*"target":"\/frames?n=\([0-9]*\)".*/\1 \2/' |
    while read -r time count; do echo "$(date -d "$time" +%s%3N) $count"; done
}

# Measures the tree of $1 for $2 seconds: "CORES FRAMES_PER_SECOND", the cores
# it kept busy and the frames the page drew a second, from its reports
# within the time.
measure() {
  local lines start_ms start_ticks end_ms end_ticks
  lines=$(wc -l <"$BENCH_LOG")
  start_ms=$(date +%s%3N)
  start_ticks=$(tree_ticks "$1")
  sleep "$2"
  end_ticks=$(tree_ticks "$1")
  end_ms=$(date +%s%3N)
  frame_reports "$lines" | awk -v ms=$((end_ms - start_ms)) -v ticks=$((end_ticks - start_ticks)) \
    -v hz="$ticks" '
    NR == 1 { first_ms = $1; first = $2 } { last_ms = $1; last = $2 }
    END {
      rate = (NR > 1 && last_ms > first_ms) ? (last - first) * 1000 / (last_ms - first_ms) : 0
      printf "%.3f %.1f\n", ticks / hz * 1000 / ms, rate
    }'
}

# The client in the game: "CORES FRAMES_PER_SECOND HIDDEN_CORES".
client_run() {
  local folder games pid playing hidden
  folder=$(bench_fresh_folder)
  printf '[Setup]\r\nAuth_CreateBy=%s\r\n' "$(bench_fresh_token)" >"$folder/setup.ini"
  games=$(bench_requests /game/GameLogin.php)
  (bench_run_in "$folder" XDG_DATA_HOME="$folder/data" ./vexlin >/dev/null 2>&1) &
  pid=$!
  bench_wait_for bench_more_than /game/GameLogin.php "$games" || no_game "$folder"
  sleep "$settle"
  playing=$(measure "$pid" "$seconds")
  (bench_run_in "$folder" XDG_DATA_HOME="$folder/data" ./vexlin --boss-key >/dev/null 2>&1) ||
    { echo "bench: the boss key did not reach the client" >&2; exit 1; }
  sleep 1
  hidden=$(measure "$pid" "$boss_seconds")
  bench_stop "$pid"
  echo "$playing ${hidden%% *}"
}

# The bare view showing the game page: "CORES FRAMES_PER_SECOND".
bare_run() {
  local folder games pid
  folder=$(bench_fresh_folder)
  games=$(bench_requests /game/GameLogin.php)
  (bench_run_in "$folder" XDG_DATA_HOME="$folder/data" "$(bench_program bench_bare_view)" \
    "$BENCH_OPERATOR/game/GameLogin.php?gkey=qv&skey=bench" "$game_size" >/dev/null 2>&1) &
  pid=$!
  bench_wait_for bench_more_than /game/GameLogin.php "$games" || no_game "$folder"
  sleep "$settle"
  measure "$pid" "$seconds"
  bench_stop "$pid"
}

per_frame() { awk -v c="$1" -v f="$2" 'BEGIN { printf "%.2f", (f > 0 ? c * 1000 / f : 0) }'; }

client_cores=() client_rates=() client_frames=() hidden_cores=()
bare_cores=() bare_rates=() bare_frames=()
for pair in $(seq "$pairs"); do
  # A client's automatic login spends its operator's one token.
  [ -z "${OPERATOR_PID:-}" ] || kill "$OPERATOR_PID"
  bench_start_operator
  run=$(client_run) || exit 1
  read -r cores rate hidden <<<"$run"
  client_cores+=("$cores") client_rates+=("$rate") hidden_cores+=("$hidden")
  client_frames+=("$(per_frame "$cores" "$rate")")
  run=$(bare_run) || exit 1
  read -r cores rate <<<"$run"
  bare_cores+=("$cores") bare_rates+=("$rate")
  bare_frames+=("$(per_frame "$cores" "$rate")")
  printf 'pair %d: client %.2f cores at %.1f frames/s (%s ms a frame), hidden %.3f cores;' \
    "$pair" "${client_cores[-1]}" "${client_rates[-1]}" "${client_frames[-1]}" "${hidden_cores[-1]}"
  printf ' bare view %.2f cores at %.1f frames/s (%s ms a frame)\n' \
    "${bare_cores[-1]}" "${bare_rates[-1]}" "${bare_frames[-1]}"
done
printf 'medians: client %.2f cores at %.1f frames/s, bare view %.2f cores at %.1f frames/s\n' \
  "$(bench_median "${client_cores[@]}")" "$(bench_median "${client_rates[@]}")" \
  "$(bench_median "${bare_cores[@]}")" "$(bench_median "${bare_rates[@]}")"
awk -v h="$(bench_median "${hidden_cores[@]}")" -v b="$(bench_median "${bare_cores[@]}")" \
  'BEGIN { printf "while the boss key hides the game: client %.3f cores, bare view showing it %.2f (%.3f)\n", h, b, h / b }'
client_median=$(bench_median "${client_frames[@]}")
bare_median=$(bench_median "${bare_frames[@]}")
awk -v c="$client_median" -v b="$bare_median" \
  'BEGIN { printf "in-game CPU: %.2f ms a frame (%.2f of the bare view)\n", c, c / b }'
