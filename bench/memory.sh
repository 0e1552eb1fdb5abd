#!/usr/bin/env bash
# In-game memory: the summed PSS of the client's whole process tree (the web
# engine's helpers included) once it is in the game, with the game page and
# the chat page alive, against the floor of the same pages in a bare program
# (bench_bare_view): the game page shown at the game browser's size and the
# chat page loaded at the chat browser's size and kept hidden, as the client
# keeps its chat window, in two views of one profile, with the client's
# process model (a renderer a page) and a stand-in window.external that the
# chat page calls. The client logs in by itself with a one-time token, as
# after an update. The chat is on the game's site, or with CHAT_SITE=other
# on another (localhost for 127.0.0.1), as a real operator's may be. PAIRS
# runs of each (default 5), alternately, on a virtual X server, as a player
# runs them (bench/lib.sh); each settles SETTLE seconds (default 5) before it
# is measured. Prints each pair; for the last pair both trees process by
# process (PSS, and its anonymous, file-backed and shared-memory parts), and
# what the client maps that the floor maps less of, file by file; and as its
# last line the client's median and the median of the pairs' ratios, as
# what else runs on the machine moves both sides' shares of what they share
# with it from one pair to the next; and the same for each tree's pages
# counted once (bench_tree_pages, as root), which nothing else moves
# (target: 1.05 or less). Beside them, the WebKitGTK peer (bench_webkit_view)
# with the same pages at the same sizes, the chat's view related to the
# game's (one web context): each pair, the last pair's processes, and the
# client's ratios to it on the last line (no target).
# Run from the project root once the default preset is built (BUILD_DIR picks
# another build); PEER (bench/lib.sh) chooses whether the peer runs.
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
peer=
targets=(vexlin vexlin-operator bench_bare_view bench_tree_pages)
if bench_peer_built; then
  peer=bench_webkit_view
  targets+=("$peer")
fi
cmake --build "$build" --target "${targets[@]}" >/dev/null

# Ends the benchmark when what it waits for never comes.
wait_for() { bench_wait_for "$@" || { echo "bench: $* never came true" >&2 && exit 1; }; }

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
  printf '[Setup]\r\nAuth_CreateBy=%s\r\n' "$(bench_fresh_token)" >"$folder/setup.ini"
  games=$(bench_requests /game/GameLogin.php)
  chats=$(bench_requests /chat)
  (bench_run_in "$folder" XDG_DATA_HOME="$folder/data" VEXLIN_API_HOST="$(api_host)" ./vexlin \
    >/dev/null 2>&1) &
  pid=$!
  wait_for bench_more_than /game/GameLogin.php "$games"
  wait_for bench_more_than /chat "$chats"
  sleep "$settle"
  measure_tree "$pid" client
  bench_stop "$pid"
}

# The game and chat browsers' sizes in the game window the client shows on
# this screen (the whole screen: there is no window manager's panel).
game_size=1916x1041
chat_size=435x395

# The floor's tree, or with $1 the peer's: the program $2 (bench_bare_view,
# or bench_webkit_view) showing the game page and keeping the chat page.
view_kib() {
  local folder games chats pid
  folder=$(bench_fresh_folder)
  games=$(bench_requests /game/GameLogin.php)
  chats=$(bench_requests /chat)
  (bench_run_in "$folder" XDG_DATA_HOME="$folder/data" "$(bench_program "$2")" \
    "$BENCH_OPERATOR/game/GameLogin.php?gkey=qv&skey=bench" "$game_size" \
    "$(api_host)/chat?gkey=qv&skey=bench" "$chat_size" hidden >/dev/null 2>&1) &
  pid=$!
  wait_for bench_more_than /game/GameLogin.php "$games"
  wait_for bench_more_than /chat "$chats"
  sleep "$settle"
  measure_tree "$pid" "$1"
  bench_stop "$pid"
}

# Prints the tree's PSS and keeps its split by process and by mapping as
# NAME-processes and NAME-mappings, and its pages counted once (all,
# anonymous, file, shared memory, KiB) as NAME-pages.
measure_tree() {
  # shellcheck disable=SC2046  # word splitting wanted: the pids
  "$build/bench/bench_tree_pages" $(bench_tree "$1") >"$bench_dir/$2-pages" 2>/dev/null ||
    echo "0 0 0 0" >"$bench_dir/$2-pages"  # not root: no frames to read
  bench_tree_pss_kib "$1"
  bench_tree_pss_by_process "$1" >"$bench_dir/$2-processes"
  bench_tree_pss_by_mapping "$1" >"$bench_dir/$2-mappings"
}

# A tree's processes, and its totals by kind of memory, in MiB.
show_processes() {
  awk '{ printf "  %7.1f %7.1f %7.1f %7.1f  ", $1 / 1024, $2 / 1024, $3 / 1024, $4 / 1024
         $1 = $2 = $3 = $4 = ""; sub(/^ +/, ""); print }' "$bench_dir/$1-processes"
  awk '{ p += $1; a += $2; f += $3; s += $4 }
    END { printf "  %7.1f %7.1f %7.1f %7.1f  all\n", p / 1024, a / 1024, f / 1024, s / 1024 }' \
    "$bench_dir/$1-processes"
}

# What the client maps more of than the floor, 128 KiB or more a mapping,
# in MiB: the client's, the floor's and the difference, largest first; then
# the sum of all it maps more of, and of the files the floor never maps.
show_mappings() {
  awk 'FNR == 1 { side++ }
    { kib = $1; name = $0; sub(/^[0-9]+ /, "", name); pss[name, side] = kib; names[name] = 1 }
    END {
      for (name in names) {
        floor_maps = (name, 2) in pss
        extra = pss[name, 1] - pss[name, 2]
        if (extra > 0) more += extra
        if (extra > 0 && !floor_maps) { only += extra; files++ }
        if (extra >= 128) printf "%d %.1f %.1f %s\n", extra, pss[name, 1] / 1024, pss[name, 2] / 1024, name
      }
      printf "= %d - - all the client maps more of\n", more
      printf "= %d - - of which %d files the floor never maps\n", only, files
    }' "$bench_dir/client-mappings" "$bench_dir/bare-mappings" >"$bench_dir/mapping-diff"
  { grep -v '^=' "$bench_dir/mapping-diff" | sort -rn; sed -n 's/^= //p' "$bench_dir/mapping-diff"; } |
    awk '{ printf "  %7s %7s %7.1f  ", $2, $3, $1 / 1024; $1 = $2 = $3 = ""; sub(/^ +/, ""); print }'
}

# The pages of the tree NAME ($1), counted once, in KiB.
pages_of() {
  local pages
  read -r pages _ <"$bench_dir/$1-pages"
  echo "$pages"
}

# "PSS MiB, each page once MiB" of the tree NAME ($1), whose PSS is $2 KiB.
tree_figures() { printf '%d MiB, each page once %d MiB' $(($2 / 1024)) $(($(pages_of "$1") / 1024)); }

fraction() { awk -v c="$1" -v b="$2" 'BEGIN { printf "%.3f", b ? c / b : 0 }'; }

echo "the chat on the game's site or another: $chat_site"
client=() bare=() ratios=() once=() once_ratios=() peer_ratios=() peer_once_ratios=()
for pair in $(seq "$pairs"); do
  # A client's automatic login spends its operator's one token.
  [ -z "${OPERATOR_PID:-}" ] || kill "$OPERATOR_PID"
  bench_start_operator
  client+=("$(client_kib)")
  bare+=("$(view_kib bare bench_bare_view)")
  ratios+=("$(fraction "${client[-1]}" "${bare[-1]}")")
  once+=("$(pages_of client)")
  once_ratios+=("$(fraction "$(pages_of client)" "$(pages_of bare)")")
  line="client $(tree_figures client "${client[-1]}"), floor $(tree_figures bare "${bare[-1]}")"
  line+=" ($(printf '%.2f, %.2f' "${ratios[-1]}" "${once_ratios[-1]}"))"
  if [ -n "$peer" ]; then
    peer_kib=$(view_kib peer "$peer")
    peer_ratios+=("$(fraction "${client[-1]}" "$peer_kib")")
    peer_once_ratios+=("$(fraction "$(pages_of client)" "$(pages_of peer)")")
    line+=", peer $(tree_figures peer "$peer_kib")"
    line+=" ($(printf '%.2f, %.2f' "${peer_ratios[-1]}" "${peer_once_ratios[-1]}"))"
  fi
  echo "pair $pair: PSS, $line"
done
sides=(client bare)
[ -z "$peer" ] || sides+=(peer)
echo "the last pair, each page once (MiB: all, anonymous, file, shared memory):"
for side in "${sides[@]}"; do
  awk -v side="$side" '{ printf "  %-6s %7.1f %7.1f %7.1f %7.1f\n", side, $1 / 1024, $2 / 1024,
    $3 / 1024, $4 / 1024 }' "$bench_dir/$side-pages"
done
echo "the last pair, process by process (MiB: PSS, anonymous, file, shared memory):"
echo "the client:"
show_processes client
echo "the floor:"
show_processes bare
if [ -n "$peer" ]; then
  echo "the WebKitGTK peer:"
  show_processes peer
fi
echo "what the client maps more of than the floor (MiB: client, floor, more):"
show_mappings
client_median=$(bench_median "${client[@]}")
bare_median=$(bench_median "${bare[@]}")
printf 'medians: client %d MiB, floor %d MiB\n' $((${client_median%.*} / 1024)) $((${bare_median%.*} / 1024))
peer_figures=
[ -z "$peer" ] || peer_figures=$(printf '; of the WebKitGTK peer %.2f, each page once %.2f' \
  "$(bench_median "${peer_ratios[@]}")" "$(bench_median "${peer_once_ratios[@]}")")
awk -v c="$client_median" -v r="$(bench_median "${ratios[@]}")" -v o="$(bench_median "${once[@]}")" \
  -v q="$(bench_median "${once_ratios[@]}")" -v p="$peer_figures" 'BEGIN {
    printf "in-game memory: %d MiB (%.2f of the bare pages); each page once %d MiB (%.2f)%s\n",
      c / 1024, r, o / 1024, q, p }'
