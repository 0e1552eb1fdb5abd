#!/usr/bin/env bash
# In-game memory: the summed PSS of the client's whole process tree (the web
# engine's helpers included) once it is in the game, with the game page and
# the chat page alive, against a bare QWebEngineView's tree showing the game
# page at the game window's size. The client logs in by itself with a
# one-time token, as after an update. The chat is on the game's site, or
# with CHAT_SITE=other on another (localhost for 127.0.0.1), as a real
# operator's may be. PAIRS runs of each (default 5), alternately, on a
# virtual X server, as a player runs them (bench/lib.sh); each settles SETTLE
# seconds (default 5) before it is measured. Prints each pair, where the
# client's memory goes, and as its last line the median and its ratio to the
# bare view's (targets: 250 MiB or less, 1.10 or less).
# Run from the project root once the default preset is built (BUILD_DIR picks another build).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BUILD_DIR:-build/default}"
pairs="${PAIRS:-5}"
settle="${SETTLE:-5}"
chat_site="${CHAT_SITE:-game}"
case "$chat_site" in
  game | other) ;;
  *)
    echo "bench: CHAT_SITE is game or other" >&2
    exit 2
    ;;
esac
source bench/lib.sh
cmake --build "$build" --target vexlin vexlin-operator bench_bare_view >/dev/null

# The setup's name with a fresh one-time token, as the operator gives it for
# each download of its setup program.
fresh_token() { curl -s "$BENCH_OPERATOR/tavro/KobSetup.name?version=1.0.0.6"; }

wait_for() {
  for _ in $(seq 1200); do
    "$@" && return 0
    sleep 0.05
  done
  echo "bench: $* never came true" >&2
  exit 1
}
more_than() { [ "$(bench_requests "$1")" -gt "$2" ]; }

# The operator's address for the game entry API, whose answer gives the chat
# the host the API was asked at.
api_host() {
  if [ "$chat_site" = other ]; then
    echo "${BENCH_OPERATOR/127.0.0.1/localhost}"
  else
    echo "$BENCH_OPERATOR"
  fi
}

client_kib() {
  local folder games chats pid
  folder=$(bench_fresh_folder)
  printf '[Setup]\r\nAuth_CreateBy=%s\r\n' "$(fresh_token)" >"$folder/setup.ini"
  games=$(bench_requests /game/GameLogin.php)
  chats=$(bench_requests /chat)
  (bench_run_in "$folder" XDG_DATA_HOME="$folder/data" VEXLIN_API_HOST="$(api_host)" ./vexlin \
    >/dev/null 2>&1) &
  pid=$!
  wait_for more_than /game/GameLogin.php "$games"
  wait_for more_than /chat "$chats"
  sleep "$settle"
  bench_tree_pss_kib "$pid"
  bench_tree_pss_by_process "$pid" >"$bench_dir/client-processes"
  bench_stop "$pid"
}

# The game page alone, at the size of the game window on this screen (the
# whole screen: there is no window manager's panel).
bare_kib() {
  local folder games pid
  folder=$(bench_fresh_folder)
  games=$(bench_requests /game/GameLogin.php)
  (bench_run_in "$folder" XDG_DATA_HOME="$folder/data" "$(bench_program bench_bare_view)" \
    "$BENCH_OPERATOR/game/GameLogin.php?gkey=qv&skey=bench" 1920x1080 >/dev/null 2>&1) &
  pid=$!
  wait_for more_than /game/GameLogin.php "$games"
  sleep "$settle"
  bench_tree_pss_kib "$pid"
  bench_tree_pss_by_process "$pid" >"$bench_dir/bare-processes"
  bench_stop "$pid"
}

echo "the chat on the game's site or another: $chat_site"
client=()
bare=()
for pair in $(seq "$pairs"); do
  # A client's automatic login spends its operator's one token.
  [ -z "${OPERATOR_PID:-}" ] || kill "$OPERATOR_PID"
  bench_start_operator
  client+=("$(client_kib)")
  bare+=("$(bare_kib)")
  printf 'pair %d: client %d MiB, bare view %d MiB\n' "$pair" $((client[-1] / 1024)) $((bare[-1] / 1024))
done
echo "the client's processes in the last pair (PSS KiB, role):"
sed 's/^/  /' "$bench_dir/client-processes"
echo "the bare view's processes in the last pair:"
sed 's/^/  /' "$bench_dir/bare-processes"
client_median=$(bench_median "${client[@]}")
bare_median=$(bench_median "${bare[@]}")
printf 'medians: client %d MiB, bare view %d MiB\n' $((${client_median%.*} / 1024)) $((${bare_median%.*} / 1024))
awk -v c="$client_median" -v b="$bare_median" \
  'BEGIN { printf "in-game memory: %d MiB (%.2f of the bare view)\n", c / 1024, c / b }'
