#!/usr/bin/env bash
# Round trip of window.external.getNewMsg() from a page to the script object
# and back, on the real web engine (offscreen): a page calls it 1,000 times in
# a loop after 100 warm-up calls, RUNS times (default 3), each in a fresh
# process. Prints the median call of each run, then as its last line the
# median of those medians.
# Run from the project root once the default preset is built (BUILD_DIR picks another build).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BUILD_DIR:-build/default}"
runs="${RUNS:-3}"

cmake --build "$build" --target bench_bridge >/dev/null

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export QTWEBENGINE_DISABLE_SANDBOX="${QTWEBENGINE_DISABLE_SANDBOX:-1}"
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"

medians=()
for run in $(seq "$runs"); do
  median=$("$build/bench/bench_bridge" 2>/dev/null)
  printf 'run %d: %s us\n' "$run" "$median"
  medians+=("$median")
done

overall=$(printf '%s\n' "${medians[@]}" | sort -g |
  awk '{ m[NR] = $1 } END { print (NR % 2) ? m[(NR + 1) / 2] : (m[NR / 2] + m[NR / 2 + 1]) / 2 }')
printf 'bridge call: %.0f us\n' "$overall"
