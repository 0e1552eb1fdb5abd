#!/usr/bin/env bash
# Runs one benchmark by its command as the README gives it, from the project
# root, once with the smallest settings it takes (one pair, one delay, one
# process, the shortest measures, no WebKitGTK peer), and checks that it ends
# with 0 and that its last line has its documented form, a number wherever a
# figure stands. The figures are not judged: a test machine is no quiet one.
# Usage: smoke.sh BENCHMARK   (download, download-tls, startup, startup-tls,
# memory, repaint, bridge, cpu, launcher, launcher-given or client-load)
set -euo pipefail
cd "$(dirname "$0")/../.."

# The runs keep their settling time: a page that loads late on a busy
# machine still tells its frames twice within the CPU's shortest measure.
export PAIRS=1 DELAYS=0 RUNS=1 SECONDS_RUN=25 BOSS_SECONDS=1 PEER=0
unset BUILD_DIR TLS LAUNCHER CHAT_SITE SETTLE
out=$(mktemp "${TMPDIR:-/tmp}/vexlin-bench-smoke.XXXXXX")
trap 'rm -f "$out"' EXIT

# The figures as the benchmarks print them: a count, a ratio.
n='[0-9]+'
r='[0-9]+\.[0-9]{2}'
status=0
case "$1" in
  download)
    form="fdl/curl throughput: $r"
    bench/download.sh
    ;;
  download-tls)
    form="fdl/curl throughput: $r"
    TLS=1 bench/download.sh
    ;;
  startup)
    form="start to login on the screen over HTTP: $r at 0 ms"
    bench/startup.sh
    ;;
  startup-tls)
    form="start to login on the screen over HTTPS: $r at 0 ms"
    TLS=1 bench/startup.sh
    ;;
  memory)
    form="in-game memory: $n MiB \($r of the bare pages\); each page once $n MiB \($r\)"
    bench/memory.sh
    ;;
  repaint)
    form="game window repaint: $n us \($r of a bare copy\)"
    bench/repaint.sh
    ;;
  bridge)
    form="bridge call: $n us \($r of the bare prompt\)"
    bench/bridge.sh
    ;;
  cpu)
    form="in-game CPU: $r ms a frame \($r of the bare view\)"
    bench/cpu.sh
    ;;
  launcher)
    form="start through the launcher: [+-]$n ms \($r of the copy by itself\)"
    bench/launcher.sh
    ;;
  launcher-given)
    # The package's own launcher stands for an older one.
    form="start through the launcher: [+-]$n ms \($r of the copy by itself\)"
    LAUNCHER=packaging/vexlin-launcher.sh bench/launcher.sh
    ;;
  client-load)
    # What loading the client costs, its last line the CPU it took.
    form=" *[0-9.]+ msec task-clock .*"
    perf stat build/default/src/app/vexlin --version 2>&1 | grep 'msec task-clock'
    ;;
  *)
    echo "smoke: no benchmark $1" >&2
    exit 2
    ;;
esac >"$out" || status=$?

cat "$out"
last=$(tail -n 1 "$out")
if [ "$status" != 0 ] || ! grep -Eqx "$form" <<<"$last"; then
  echo "FAIL: the benchmark ended with $status; its last line is not \"$form\"" >&2
  exit 1
fi
