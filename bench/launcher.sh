#!/usr/bin/env bash
# The launcher's part of a start: from a click on the icon (the installed
# package's /usr/bin/vexlin) to the update picture on the screen, against the
# player's copy started by itself from its folder, as the launcher starts it;
# PAIRS pairs (default 15), alternately, as a player runs them (bench/lib.sh),
# against the local operator. The package is the one this build makes,
# unpacked; LAUNCHER installs another launcher script in its place (an older
# one, to compare). Prints each pair, the medians, and as its last line the
# launcher's cost: `start through the launcher: +N ms (X.XX of the copy by
# itself)`, N the median of the pairs' differences.
# Run from the project root once the default preset is built (BUILD_DIR picks another build).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BUILD_DIR:-build/default}"
pairs="${PAIRS:-15}"
source bench/lib.sh
cmake --build "$build" --target vexlin bench_window_maps >/dev/null

VEXLIN_TEST_PACKAGE=1 cpack --config "$build/CPackConfig.cmake" -G DEB -B "$bench_dir/deb" \
  >"$bench_dir/cpack.out" 2>&1 || { echo "bench: cpack failed" >&2; exit 1; }
root="$bench_dir/root"
install -d -m 0755 "$root"
dpkg -x "$(find "$bench_dir/deb" -maxdepth 1 -name 'vexlin_*.deb' | head -n 1)" "$root"
[ -z "${LAUNCHER:-}" ] || install -m 0755 "$LAUNCHER" "$root/usr/bin/vexlin"
home=${PLAYER_HOME:-$bench_dir/home}
mkdir -p "$home"
data="$home/.local/share"
client="$data/vexlin/client"
watcher=$(bench_program bench_window_maps)
bench_start_operator

# Milliseconds from launching the command that follows (from the folder $1)
# to the first window it maps.
time_to_picture() {
  local folder=$1 start pid watching
  shift
  "$watcher" >"$bench_dir/watch.out" &
  watching=$!
  bench_pids+=("$watching")
  bench_wait_for grep -q watching "$bench_dir/watch.out"
  start=$(date +%s%3N)
  (bench_run_in "$folder" XDG_DATA_HOME="$data" "$@" >/dev/null 2>"$bench_dir/run.err") &
  pid=$!
  bench_wait_for grep -q '^map ' "$bench_dir/watch.out" || {
    echo "bench: $* mapped no window; its last words:" >&2
    tail -n 5 "$bench_dir/run.err" >&2
    exit 1
  }
  bench_stop "$pid"
  bench_stop "$watching"
  echo $(($(awk '$1 == "map" { print $2; exit }' "$bench_dir/watch.out") - start))
}

# The first start makes the player's copy; it is not counted.
time_to_picture "$home" "$root/usr/bin/vexlin" >/dev/null
launched=() direct=() differences=()
for pair in $(seq "$pairs"); do
  through=$(time_to_picture "$home" "$root/usr/bin/vexlin")
  alone=$(time_to_picture "$client" "$client/vexlin")
  launched+=("$through") direct+=("$alone") differences+=($((through - alone)))
  echo "pair $pair: through the launcher $through ms, the copy by itself $alone ms"
done
through=$(bench_median "${launched[@]}")
alone=$(bench_median "${direct[@]}")
echo "medians: through the launcher $through ms, the copy by itself $alone ms"
awk -v d="$(bench_median "${differences[@]}")" -v c="$alone" -v t="$through" \
  'BEGIN { printf "start through the launcher: %+d ms (%.2f of the copy by itself)\n", d, t / c }'
