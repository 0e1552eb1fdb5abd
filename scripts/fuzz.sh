#!/usr/bin/env bash
# Builds the fuzz targets and runs each for SECONDS (default 60), one after
# another, from its seed corpus in fuzz/corpus/<target>/ and what earlier runs
# found in build/fuzz/corpus/<target>/. Prints a line per target: the
# executions run and whether it found anything; a finding's input is kept in
# build/fuzz/artifacts/<target>/ and its report in build/fuzz/logs/<target>.log.
# Exits 1 when any target found something.
# Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

found=0
for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  corpus="build/fuzz/corpus/$target"
  artifacts="build/fuzz/artifacts/$target"
  log="build/fuzz/logs/$target.log"
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  status=0
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "build/fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  finding=$(find "$artifacts" -type f | head -n 1)
  if [ "$status" -eq 0 ] && [ -z "$finding" ]; then
    echo "$target: ${runs:-?} executions in ${seconds} s, nothing found"
  else
    echo "$target: ${runs:-?} executions, FOUND (exit $status) ${finding:-see $log}"
    found=1
  fi
done
exit "$found"
