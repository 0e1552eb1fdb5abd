# shellcheck shell=bash
# What the whole-client benchmarks share: a virtual X server, the operator
# with its request log, the player the programs run as, fresh folders with a
# copy of the client, medians. Sourced with `build` set, before anything else
# is done; everything started here is stopped on exit.
#
# The client and the bare engine it is compared with run as a player does:
# as an ordinary user (a spare one when the benchmark runs as root), with the
# engine's sandbox on, drawing as the client itself chooses on this machine;
# no engine flag is set here.

# The sourcing script runs again on a virtual X server of its own, which the
# player may use too (no access control: it listens on no network). It never
# resets: an X server resets when its last client leaves, and refuses the
# next one meanwhile, which a program started as the one before ends (or a
# client that closes a connection of its own as it starts) would meet; a
# player's desktop always has its window manager connected.
if [ -z "${VEXLIN_BENCH_DISPLAY:-}" ]; then
  exec env VEXLIN_BENCH_DISPLAY=1 xvfb-run -a -s "-screen 0 1920x1080x24 -ac -nolisten tcp -noreset" "$0" "$@"
fi

source tools/operator/start.sh
source tools/player/player.sh

bench_dir=$(mktemp -d "${TMPDIR:-/tmp}/vexlin-bench.XXXXXX")
bench_pids=()
export QT_QPA_PLATFORM=xcb

bench_cleanup() {
  for pid in "${bench_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$bench_dir"
}
trap bench_cleanup EXIT

if [ "$(id -u)" -eq 0 ]; then
  player_new "$bench_dir" || { echo "bench: no spare user id to run as" >&2; exit 1; }
  echo "bench: running the programs as uid $PLAYER_ID, the engine's sandbox on"
fi

# Runs the command that follows, with VAR=value words first if any, from the
# folder $1, as the player when the benchmark runs as root. In a subshell:
# the process it becomes is the command's own. With BENCH_STORE naming a
# file (bench_trust_system_store), in a mount namespace of its own where that
# file stands for the system's store of trusted authorities.
bench_run_in() {
  local folder=$1
  shift
  cd "$folder" || exit 1
  if [ "$(id -u)" -eq 0 ]; then
    [ -n "${BENCH_STORE:-}" ] || player_run "$@"
    player_command
    # shellcheck disable=SC2016  # the inner shell expands them
    exec unshare --mount --propagation private -- \
      sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' sh "$BENCH_STORE" "$bench_system_store" \
      "${PLAYER_COMMAND[@]}" "$@"
  fi
  exec env "$@"
}

# Runs the benchmark program $1 (of the build's bench/) with the arguments
# that follow, from a fresh folder, as the player; prints its output.
bench_program_output() {
  local folder program=$1
  shift
  folder=$(bench_fresh_folder)
  (bench_run_in "$folder" XDG_DATA_HOME="$folder/data" "$(bench_program "$program")" "$@" \
    2>"$bench_dir/program.err") || {
    echo "bench: $program failed; its last words:" >&2
    tail -n 5 "$bench_dir/program.err" >&2
    exit 1
  }
}

# Runs the benchmark program $1 with PAIRS as its argument; prints its lines,
# and its last one, "CLIENT BARE RATIO", through the printf format $2
# (CLIENT, RATIO).
bench_run_pairs() {
  local out
  out=$(bench_program_output "$1" "${PAIRS:-5}")
  sed '$d' <<<"$out"
  tail -n 1 <<<"$out" | awk -v format="$2" '{ printf format, $1, $3 }'
}

bench_start_operator() {
  local started=0
  operator_start "$build" "$bench_dir" "$@" || started=$?
  bench_pids+=("$OPERATOR_PID")
  [ "$started" = 0 ] || { echo "bench: the operator did not start" >&2; exit 1; }
  BENCH_LOG=$OPERATOR_REQUESTS
  # shellcheck disable=SC2034  # for the benchmarks that source this file
  BENCH_OPERATOR=$OPERATOR_URL
}

# The path of a copy of the benchmark program $1 (of the build's bench/) that
# the player can run: a checkout may lie where no other user can reach, as
# root's home does.
bench_program() {
  local copy="$bench_dir/programs/$1"
  if [ ! -x "$copy" ]; then
    install -d -m 0755 "$bench_dir/programs"
    install -m 0755 "$build/bench/$1" "$copy"
  fi
  echo "$copy"
}

# A fresh folder with a copy of the client, the player's.
bench_fresh_folder() {
  local folder
  folder=$(mktemp -d "$bench_dir/run.XXXXXX")
  cp "$build/src/app/vexlin" "$folder/vexlin"
  [ "$(id -u)" -ne 0 ] || chown -R "$PLAYER_ID:$PLAYER_ID" "$folder"
  echo "$folder"
}

bench_loads() { grep -c '"target":"/loaded' "$BENCH_LOG" || true; }

# The setup's name with a fresh one-time token, as the operator gives it for
# each download of its setup program.
bench_fresh_token() { curl -s "$BENCH_OPERATOR/tavro/KobSetup.name?version=1.0.0.6"; }

# Waits (up to 60 s) until the command that follows is true; false when it
# never is.
bench_wait_for() {
  for _ in $(seq 1200); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# Whether the operator answered the target $1 more than $2 times.
bench_more_than() { [ "$(bench_requests "$1")" -gt "$2" ]; }

# Waits (up to 60 s) until the login page loaded once more than $1 times.
bench_wait_for_load() {
  for _ in $(seq 1200); do
    [ "$(bench_loads)" -gt "$1" ] && return 0
    sleep 0.05
  done
  echo "bench: the login page never loaded" >&2
  exit 1
}

# The time of the last load, in milliseconds since the epoch.
bench_last_load_ms() {
  local time
  time=$(grep '"target":"/loaded' "$BENCH_LOG" | tail -n1 | sed 's/.*"time":"\([^"]*\)".*/\1/')
  date -d "$time" +%s%3N
}

# Ends a process and the web engine's helpers that go with it.
bench_stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

bench_median() {
  printf '%s\n' "$@" | sort -g |
    awk '{ m[NR] = $1 } END { print (NR % 2) ? m[(NR + 1) / 2] : (m[NR / 2] + m[NR / 2 + 1]) / 2 }'
}

# The process and all its descendants, one pid a line.
bench_tree() {
  local pid=$1 child
  echo "$pid"
  for child in $(pgrep -P "$pid"); do bench_tree "$child"; done
}

# The summed proportional set size of a process tree, in KiB.
bench_tree_pss_kib() {
  local pid total=0 pss
  for pid in $(bench_tree "$1"); do
    pss=$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${pss:-0}))
  done
  echo "$total"
}

# What a process of the tree is, from its name or its threads: the program
# (with the web engine's browser side, its in-process GPU and network
# threads), a page's renderer, the client's exit watcher, or a zygote the
# engine forks renderers from; for the WebKitGTK peer, its UI, web, network
# and GPU processes and the sandbox's own.
bench_role() {
  local threads
  case "$(cat "/proc/$1/comm" 2>/dev/null)" in
    vexlin-watcher) echo "the client's exit watcher" && return ;;
    bench_webkit_vi*) echo "program (WebKit's UI process)" && return ;;
    WebKitWebProces*) echo "WebKit's web process (the pages)" && return ;;
    WebKitNetworkPr*) echo "WebKit's network process" && return ;;
    WebKitGPUProces*) echo "WebKit's GPU process" && return ;;
    bwrap) echo "WebKit's sandbox (bubblewrap)" && return ;;
    xdg-dbus-proxy) echo "WebKit's D-Bus proxy for its sandbox" && return ;;
  esac
  threads=$(cat /proc/"$1"/task/*/comm 2>/dev/null)
  if grep -qx VizCompositorTh <<<"$threads"; then
    echo "program (engine's browser side, GPU and network threads)"
  elif grep -qx Compositor <<<"$threads"; then
    echo "page renderer"
  else
    echo "engine zygote"
  fi
}

# The memory of one process from its smaps_rollup, "PSS ANON FILE SHMEM" in
# KiB (anonymous, file-backed and shared-memory parts of its PSS).
bench_pss_split() {
  awk '/^Pss:/ { p = $2 } /^Pss_Anon:/ { a = $2 } /^Pss_File:/ { f = $2 }
    /^Pss_Shmem:/ { s = $2 } END { printf "%d %d %d %d\n", p, a, f, s }' \
    "/proc/$1/smaps_rollup" 2>/dev/null || echo "0 0 0 0"
}

# The tree's PSS by process, one "PSS ANON FILE SHMEM role" a line (KiB),
# largest first.
bench_tree_pss_by_process() {
  local pid
  for pid in $(bench_tree "$1"); do
    printf '%s %s\n' "$(bench_pss_split "$pid")" "$(bench_role "$pid")"
  done | sort -rn
}

# The tree's PSS by what is mapped, summed over its processes: one "KIB NAME"
# a line, largest first; NAME is a file's path, or the kernel's name for
# anonymous memory ([heap], [stack], memfd:...), or [anonymous]; the engine's
# shared memory files count as one, [shared memory], and the program's own
# file, whichever it is, as [program].
bench_tree_pss_by_mapping() {
  local pid
  for pid in $(bench_tree "$1"); do cat "/proc/$pid/smaps" 2>/dev/null || true; done | awk '
    /^[0-9a-f]+-[0-9a-f]+ / {
      name = "[anonymous]"
      if (NF >= 6) { name = $0; for (i = 0; i < 5; i++) sub(/^[^ ]+ +/, "", name) }
      sub(/ \(deleted\)$/, "", name)
      if (name ~ /^\/dev\/shm\//) name = "[shared memory]"
      if (name ~ /\/run\.[^\/]+\/vexlin$/ || name ~ /\/programs\/bench_[a-z_]+$/) name = "[program]"
      next
    }
    /^Pss:/ { pss[name] += $2 }
    END { for (name in pss) printf "%d %s\n", pss[name], name }' | sort -rn
}

# Makes the programs the benchmark starts trust the authority $1 for the
# operator's HTTPS: the client's own requests through VEXLIN_CA_FILE, the
# pages (the client's and the bare engine's alike) through the NSS database
# of the HOME they run with.
bench_trust() {
  if [ "$(id -u)" -eq 0 ]; then
    player_trust "$1"
  else
    install -m 0644 "$1" "$bench_dir/ca.pem"
    operator_trust "$bench_dir/ca.pem" "$bench_dir/home"
  fi
}

# The system's store of trusted authorities, which GnuTLS reads (and so
# WebKitGTK): it reads no NSS database.
bench_system_store=/etc/ssl/certs/ca-certificates.crt

# Makes a copy of the system's store with the authority $1 added, as the
# system's own tools would add it, for bench_run_in to lay over the store for
# the programs it runs with BENCH_STORE; sets BENCH_SYSTEM_STORE. False when
# the benchmark does not run as root, which alone may lay it over.
bench_trust_system_store() {
  [ "$(id -u)" -eq 0 ] || return 1
  BENCH_SYSTEM_STORE="$bench_dir/system-store.pem"
  cat "$bench_system_store" "$1" >"$BENCH_SYSTEM_STORE"
  chmod 0644 "$BENCH_SYSTEM_STORE"
}

# Whether the build has the WebKitGTK peer (bench_webkit_view), which it has
# once its packages are installed; PEER=1 installs them first
# (bench/setup-peer.sh) and configures the build again, PEER=0 leaves the
# peer out.
bench_peer_built() {
  case "${PEER:-}" in
    0) return 1 ;;
    1)
      if ! bench/setup-peer.sh >&2 || ! cmake -S . -B "$build" >/dev/null; then
        echo "bench: the peer's packages did not install" >&2
        exit 1
      fi
      ;;
  esac
  grep -q '^WEBKITGTK_FOR_BENCH_FOUND:INTERNAL=1$' "$build/CMakeCache.txt" || {
    echo "bench: no WebKitGTK peer in this build (PEER=1 installs its packages)"
    return 1
  }
}

bench_requests() { grep -c "\"target\":\"$1" "$BENCH_LOG" || true; }
