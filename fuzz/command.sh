#!/usr/bin/env bash
# The fuzzing command as the README gives it, from the project root, for one
# second a target: it ends with 0 and prints, for each fuzz target the build
# has and for nothing else, a line that it ran (some executions) and found
# nothing.
# Usage: command.sh TARGET...   (the build's fuzz targets)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp "${TMPDIR:-/tmp}/vexlin-fuzz-command.XXXXXX")
trap 'rm -f "$out"' EXIT

status=0
scripts/fuzz.sh 1 >"$out" || status=$?
cat "$out"
fail() { echo "FAIL: $*" >&2 && exit 1; }
[ "$status" = 0 ] || fail "scripts/fuzz.sh 1 ended with $status"
for target in "$@"; do
  grep -Eqx "$target: [1-9][0-9]* executions in 1 s, nothing found" "$out" || fail "no line of $target"
done
[ "$(wc -l <"$out")" = $# ] || fail "lines of other targets than the build's $*"
