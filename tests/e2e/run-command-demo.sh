#!/usr/bin/env bash
# The demo command as a reader types it, from the project root: it sets up
# (nothing to do where everything is installed), builds the default preset
# (nothing to do once built) and plays the whole road on a virtual X server
# of its own. It ends with 0, tells each stage, and names a screenshot of
# each stage in build/default/demo/, each written by this run, of the whole
# virtual screen.
# Usage: run-command-demo.sh BUILD_DIR SCREENSHOT_DIR   (BUILD_DIR is the
# default preset's tree, the one the command builds and runs)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ "$(realpath "$1")" = "$root/build/default" ] || {
  echo "FAIL: the run command runs build/default, not $1" >&2
  exit 1
}
work=$(mktemp -d "${TMPDIR:-/tmp}/vexlin-run-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "the command's output:" >&2
  cat "$work/out" >&2
  exit 1
}

cd "$root"
touch "$work/start"
status=0
scripts/run.sh --demo >"$work/out" 2>&1 || status=$?
[ "$status" = 0 ] || fail "scripts/run.sh --demo ended with $status"

for step in 'start: the operator offers version 1.0.0.7 on https://127.0.0.1:[0-9]+' \
  'update: setup downloaded and started, the client ended with 0' \
  'automatic login with the one-time token: the game' \
  "chat: the agent's greeting made the service button blink; the chat opened" \
  'boss key: the game and its tray icon are gone' 'boss key again: the game is back' \
  'exit: asked and confirmed; nothing of the client is left'; do
  grep -Eqx "demo: $step" "$work/out" || fail "no line \"demo: $step\""
done

# The paths printed after "demo: screenshots", to the end.
sed -n '/^demo: screenshots$/,$p' "$work/out" | tail -n +2 >"$work/shots"
expected=(1-update 2-game 3-chat 4-boss-key-hidden 5-boss-key-shown exit-question)
for stage in "${expected[@]}"; do echo "$root/build/default/demo/demo-$stage.png"; done |
  sort >"$work/expected"
sort "$work/shots" | diff "$work/expected" - >&2 || fail "not the screenshots of each stage"
while read -r shot; do
  [ "$shot" -nt "$work/start" ] || fail "$shot was not written by this run"
  [ "$(identify -format '%m %wx%h' "$shot")" = "PNG 1920x1080" ] ||
    fail "$shot is not a PNG of the virtual screen: $(identify "$shot" 2>&1)"
done <"$work/shots"
echo "run-command-demo: passed in ${SECONDS}s"
