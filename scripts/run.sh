#!/usr/bin/env bash
# Installs what is needed, builds, and starts the client against the local
# operator service (started here when nothing answers on its address).
# Usage: scripts/run.sh [--demo]
#   --demo   plays the whole road (update, automatic login, game, chat, boss
#            key, exit) on a virtual X server and writes a screenshot of each
#            stage; also what runs when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

demo=false
case "${1:-}" in
  --demo) demo=true ;;
  "") ;;
  *) echo "usage: scripts/run.sh [--demo]" >&2; exit 2 ;;
esac

scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target vexlin vexlin-operator

if [ -z "${DISPLAY:-}" ] && [ "$demo" = false ]; then
  echo "run: no X display here; playing the demo on a virtual one instead"
  demo=true
fi
if [ "$demo" = true ]; then
  exec tests/e2e/demo.sh "$root/build/default" "$root/build/default/demo"
fi

data="${XDG_DATA_HOME:-$HOME/.local/share}/vexlin"
folder="$data/run"
mkdir -p "$folder"
operator="http://127.0.0.1:18960"
if ! curl -s -o /dev/null --max-time 2 "$operator/VexlinUpdate.php"; then
  build/default/tools/operator/vexlin-operator --request-log "$folder/operator-requests.jsonl" \
    >"$folder/operator.out" 2>&1 &
  operator_pid=$!
  trap 'kill "$operator_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    grep -q 'listening on' "$folder/operator.out" 2>/dev/null && break
    sleep 0.1
  done
  echo "run: started vexlin-operator on $operator (demo account: player / tidewake)"
fi

# The client runs from a copy of its own: an update moves its executable
# aside, and its settings file lives beside it.
cp build/default/src/app/vexlin "$folder/vexlin"
echo "run: working folder $folder (Vexlin.log, QZConfig.ini, setup.ini)"
echo "run: web profile $data (cookies, cache)"
cd "$folder"
./vexlin || status=$?
echo "run: the client ended with ${status:-0}"
