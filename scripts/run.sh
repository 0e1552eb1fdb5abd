#!/usr/bin/env bash
# Installs what is needed, builds, and starts the client against a local
# operator service of its own.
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
chmod 700 "$data" "$folder"

# An operator of this run's own, on a free port: whatever else listens on
# this machine never serves this client its pages or its update. It speaks
# HTTPS with the build's certificate; the client trusts the build's test
# authority through a HOME of its own in the run folder (home/.pki/nssdb).
source tools/operator/start.sh
operator_start_https "$root/build/default" "$folder" || {
  echo "run: vexlin-operator did not start over HTTPS (see $folder/operator.out)" >&2
  exit 1
}
trap 'kill "$OPERATOR_PID" 2>/dev/null || true' EXIT
echo "run: started vexlin-operator on $OPERATOR_URL (demo account: player / tidewake)"

# The client runs from a copy of its own, refreshed at every run (a rebuilt
# client keeps its version): an update moves its executable aside, and its
# settings file lives beside it.
cp build/default/src/app/vexlin "$folder/vexlin.new"
mv -f "$folder/vexlin.new" "$folder/vexlin"
echo "run: working folder $folder (Vexlin.log, QZConfig.ini, setup.ini)"
echo "run: web profile $data (cookies, cache); the client's HOME $HOME trusts $VEXLIN_CA_FILE"
cd "$folder"
./vexlin || status=$?
echo "run: the client ended with ${status:-0}"
exit "${status:-0}"
